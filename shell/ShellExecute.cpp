#include "shell/ShellExecute.h"

#include "shell/ShellCommandLine.h"
#include "shell/ShellSpawn.h"
#include "shell/ShellWinePath.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace shell {

namespace {

void Fail(LaunchResult& result, LaunchFailure failure, int error, const std::string& what) {
    result.failure = failure;
    result.error = error;
    result.reason = error != 0 ? what + ": " + std::strerror(error) : what;
}

void FailPath(LaunchResult& result, const MappedPath& mapped, bool folder) {
    if (mapped.error == PathError::NotFound) {
        Fail(result, folder ? LaunchFailure::NoSuchFolder : LaunchFailure::NoSuchFile, mapped.systemError,
             folder ? "The folder was not found" : "The file was not found");
    } else {
        Fail(result, folder ? LaunchFailure::BadFolderName : LaunchFailure::BadFileName, mapped.systemError,
             DescribePathError(mapped.error));
    }
}

bool IsWindowsProgram(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char magic[2] = {};
    const bool windows = read(fd, magic, sizeof magic) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    close(fd);
    return windows;
}

// Decides what to run; false with the failure set when there is nothing that can be run.
bool PlanCommand(LaunchResult& result, const std::vector<std::string>& args, std::string& program) {
    struct stat info {};
    if (stat(result.mappedFile.c_str(), &info) != 0) {
        Fail(result, LaunchFailure::NoSuchFile, errno, "The file was not found");
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        Fail(result, LaunchFailure::NotExecutable, S_ISDIR(info.st_mode) ? EISDIR : EACCES,
             "The file is not a program");
        return false;
    }
    if (IsWindowsProgram(result.mappedFile)) {
        program = FindOnPath("wine");
        if (program.empty()) {
            Fail(result, LaunchFailure::NoWine, ENOENT,
                 "It is a Windows program, and \"wine\" was not found on PATH");
            return false;
        }
        result.argv = {"wine", result.mappedFile};
    } else {
        if (access(result.mappedFile.c_str(), X_OK) != 0) {
            Fail(result, LaunchFailure::NotExecutable, errno, "The file is not a program");
            return false;
        }
        program = result.mappedFile;
        result.argv = {result.mappedFile};
    }
    result.argv.insert(result.argv.end(), args.begin(), args.end());
    return true;
}

}  // namespace

LaunchResult Launch(const char* operation, const char* file, const char* parameters, const char* directory) {
    LaunchResult result;
    result.file = file != nullptr ? file : "";
    result.directory = directory != nullptr ? directory : "";
    if (operation != nullptr && strcasecmp(operation, "open") != 0) {
        Fail(result, LaunchFailure::UnsupportedOperation, 0,
             std::string("The operation \"") + operation + "\" is not supported");
        return result;
    }
    const MappedPath folder = MapDirectory(result.directory);
    result.mappedDirectory = folder.path;
    if (!folder.Ok()) {
        FailPath(result, folder, true);
        return result;
    }
    const MappedPath target = MapFile(result.file, result.directory);
    result.mappedFile = target.path;
    if (!target.Ok()) {
        FailPath(result, target, false);
        return result;
    }
    std::string program;
    if (!PlanCommand(result, SplitCommandLine(parameters != nullptr ? parameters : ""), program)) {
        return result;
    }
    const SpawnResult spawn = SpawnDetached(program, result.argv, result.mappedDirectory);
    if (!spawn.started) {
        Fail(result, LaunchFailure::StartFailed, spawn.error, "The program could not be started");
        return result;
    }
    result.started = true;
    result.pid = spawn.pid;
    return result;
}

std::string LaunchErrorText(const LaunchResult& result) {
    const std::string mapped =
        result.mappedDirectory.empty() ? "(no place on this system)" : result.mappedDirectory;
    return "Cannot start \"" + result.file + "\".\n\n" + "Folder: " + result.directory + "\n" +
           "On this system: " + mapped + "\n\n" + result.reason + ".";
}

void ShowLaunchError(QWidget* owner, const LaunchResult& result) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    QString::fromLocal8Bit(LaunchErrorText(result)), QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace shell

void ShellExecute(QWidget* owner, const char* operation, const char* file, const char* parameters,
                  const char* directory, int showCommand) {
    static_cast<void>(showCommand);
    const shell::LaunchResult result = shell::Launch(operation, file, parameters, directory);
    if (!result.started) {
        shell::ShowLaunchError(owner, result);
    }
}
