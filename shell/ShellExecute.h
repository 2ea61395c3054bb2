#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class QWidget;

// Starts `file` with `parameters` in `directory`, as the desktop shell's execute operation would.
// Shows a modal error box owned by `owner` when the program cannot be started; returns without waiting.
//
// On this desktop: `directory` and `file` are Windows names mapped into the Wine prefix (see
// ShellWinePath.h); a bare file name is looked for in `directory` only, never on PATH. `parameters`
// is split like a Windows program's runtime splits its command line (ShellCommandLine.h). A file that
// starts with "MZ" is a Windows program and runs as `wine <file> <arguments>` with wine from PATH;
// anything else must be executable and runs directly. No shell ever sees any of the texts.
// `operation` may be null or "open"; other verbs are refused. `showCommand` is accepted and ignored:
// under X11 the started program shows its own windows. Null texts count as empty. There is no length
// limit here; any limit on the texts belongs to the caller's buffers.
void ShellExecute(QWidget* owner, const char* operation, const char* file, const char* parameters,
                  const char* directory, int showCommand);

namespace shell {

enum class LaunchFailure {
    NoFailure,
    UnsupportedOperation,
    BadFolderName,  // the folder name cannot be mapped (relative, outside its drive, no prefix)
    NoSuchFolder,
    BadFileName,
    NoSuchFile,
    NotExecutable,
    NoWine,
    StartFailed,  // the folder change or the exec itself failed
};

struct LaunchResult {
    bool started = false;
    LaunchFailure failure = LaunchFailure::NoFailure;
    int error = 0;       // errno, where one applies
    std::string reason;  // for people: what failed, with the system's error text
    std::string file;    // the texts as given
    std::string directory;
    std::string mappedDirectory;  // the folder on disk (as far as it was found)
    std::string mappedFile;
    std::vector<std::string> argv;  // the started command; argv[0] is the program name
    pid_t pid = -1;
};

// The execute operation without any user interface.
LaunchResult Launch(const char* operation, const char* file, const char* parameters, const char* directory);

// The text of the error box for a failed launch.
std::string LaunchErrorText(const LaunchResult& result);

// The desktop's error box for a failed launch, modal, owned by `owner`.
void ShowLaunchError(QWidget* owner, const LaunchResult& result);

}  // namespace shell
