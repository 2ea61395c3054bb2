#include "shell/ShellExecute.h"

#include "shell/ShellCommandLine.h"
#include "shell/ShellSpawn.h"
#include "shell/ShellWinePath.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <strings.h>
#include <sys/wait.h>
#include <string_view>
#include <utility>

namespace shell {

namespace {

// A nonzero error adds the system's wording, so ENOENT gives "The file was not found: No such file
// or directory". Zero leaves the text as it is. The started flag is not touched here.
void Fail(LaunchResult& result, LaunchFailure failure, int error, const std::string& what) {
    result.failure = failure;
    result.error = error;
    result.reason = error != 0 ? what + ": " + std::strerror(error) : what;
}

// The causes that an errno from looking a name up stands for, the same for folders and files.
bool FailForLookupError(LaunchResult& result, int error, const char* what) {
    if (error == ENAMETOOLONG) {
        Fail(result, LaunchFailure::NameTooLong, error,
             std::string("The ") + what + " name is too long here");
    } else if (error == ELOOP) {
        Fail(result, LaunchFailure::LinkLoop, error,
             std::string("The ") + what + " name leads into a loop of symbolic links");
    } else {
        return false;
    }
    return true;
}

// An Unreachable path is first tried against the errno causes shared with PlanCommand; with any
// other errno it is reported as not found, and that errno's text is added.
void FailPath(LaunchResult& result, const MappedPath& mapped, bool folder) {
    const char* what = folder ? "folder" : "file";
    if (mapped.error == PathError::Unreachable && FailForLookupError(result, mapped.systemError, what)) {
        return;
    }
    if (mapped.error == PathError::BrokenLink) {
        Fail(result, LaunchFailure::BrokenLink, 0,
             std::string("The ") + what + " is a symbolic link to something that does not exist");
    } else if (mapped.error == PathError::NotFound || mapped.error == PathError::Unreachable) {
        Fail(result, folder ? LaunchFailure::NoSuchFolder : LaunchFailure::NoSuchFile, mapped.systemError,
             folder ? "The folder was not found" : "The file was not found");
    } else {
        Fail(result, folder ? LaunchFailure::BadFolderName : LaunchFailure::BadFileName, mapped.systemError,
             DescribePathError(mapped.error));
    }
}

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

// The first bytes of the file, which tell what kind of program it is; false with errno when unreadable.
bool ReadHead(const std::string& path, std::string& head) {
    // Non-blocking, so that a pipe put in the program's place between the checks cannot hang us.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    char bytes[4] = {};
    const ssize_t got = read(fd, bytes, sizeof bytes);
    // close can change errno, so the read's own error is saved and put back for PlanCommand to
    // report.
    const int error = errno;
    close(fd);
    if (got < 0) {
        errno = error;
        return false;
    }
    // A file shorter than four bytes gives a shorter head, and an empty file an empty one, which
    // matches no signature.
    head.assign(bytes, static_cast<size_t>(got));
    return true;
}

// The lowest byte is stored first, so the loop runs from the last byte back: 64 86 gives 0x86,
// then 0x8664. Four bytes are the most that fit.
uint32_t LittleEndian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

struct Architecture {
    int machine;
    const char* folder;  // the wine library folder of its Windows side
    const char* words;   // for people
};

constexpr Architecture kArchitectures[] = {
    {0x14c, "i386", "32-bit x86"},
    {0x8664, "x86_64", "64-bit x86"},
    {0xaa64, "aarch64", "64-bit ARM"},
    {0x1c4, "arm", "32-bit ARM"},
};

const Architecture* FindArchitecture(int machine) {
    for (const Architecture& architecture : kArchitectures) {
        if (architecture.machine == machine) return &architecture;
    }
    return nullptr;
}

// Follows the table, not the argument's order: x86_64 and i386 together give "32-bit and 64-bit".
std::string ListArchitectures(const std::vector<std::string>& folders) {
    std::string words;
    for (const Architecture& architecture : kArchitectures) {
        if (std::find(folders.begin(), folders.end(), architecture.folder) == folders.end()) continue;
        words += (words.empty() ? "" : " and ") + std::string(architecture.words);
    }
    return words;
}

// A word as a POSIX shell reads it back: as it is when it holds nothing the shell treats specially.
std::string ShellWord(const std::string& word) {
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789_/.,:+-@%") == std::string::npos)
        return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What happened to a prefix made before wine32, and the commands that mend it. Without its update
// stamp wine brings the prefix up to date, 32-bit system folder included, at its next start; wineboot
// -u alone does not, since the stamp says the prefix is current.
std::string PrefixBefore32BitAdvice(const std::string& prefix) {
    return "The Wine prefix " + prefix +
           " was made before wine's 32-bit support was installed: its 32-bit system folder "
           "(drive_c/windows/syswow64) is empty, and wine now runs no program in it, 64-bit ones included. "
           "These commands bring it up to date, in about half a minute; the files in it stay:\n\n"
           "rm -f " +
           ShellWord(prefix + "/.update-timestamp") + "\n" + "WINEPREFIX=" + ShellWord(prefix) +
           " wineboot -u";
}

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

// The advice for each architecture that Debian's wine can lack.
std::string InstallAdvice(const Architecture& architecture) {
    if (architecture.machine == 0x14c) {
        return "On Debian, 32-bit support comes with the package wine32. As root:\n"
               "dpkg --add-architecture i386 && apt update && apt install wine32:i386";
    }
    if (architecture.machine == 0x8664) {
        return "On Debian, 64-bit support comes with the package wine64. As root:\napt install wine64";
    }
    return "";
}

// The kind a Wine prefix says it is in its registry ("win32", "win64"), empty when it says none or is
// not made yet.
std::string PrefixKind(const std::string& prefix) {
    std::ifstream registry(prefix + "/system.reg");
    std::string line;
    for (int i = 0; i < 16 && std::getline(registry, line); ++i) {
        if (line.starts_with("#arch=")) return line.substr(6);
    }
    return "";
}

// A prefix that a wine without 32-bit support made: a 64-bit one whose 32-bit system folder holds
// nothing. Once wine32 is installed, wine runs no program in it, 64-bit ones included ("could not load
// kernel32.dll").
bool PrefixLacks32BitSystem(const std::string& prefix) {
    if (PrefixKind(prefix) != "win64") return false;
    std::error_code ignored;
    const std::filesystem::path windows = std::filesystem::path(prefix) / "drive_c/windows";
    return std::filesystem::is_directory(windows / "system32", ignored) &&
           std::filesystem::directory_iterator(windows / "syswow64", ignored) ==
               std::filesystem::directory_iterator();
}

// A 64-bit program and a prefix made with WINEARCH=win32: a wine without 32-bit support refuses the
// prefix, one with it sets a prefix that is only begun up first and then refuses the program ("Bad EXE
// format"), long after the start watch.
bool FailForThirtyTwoBitPrefix(LaunchResult& result, const Architecture& architecture) {
    const MappedPath prefix = WinePrefix();
    if (architecture.machine == 0x14c || architecture.machine == 0x1c4 || !prefix.Ok() ||
        PrefixKind(prefix.path) != "win32")
        return false;
    Fail(result, LaunchFailure::WrongArchitecture, 0,
         "It is a " + std::string(architecture.words) + " Windows program, and the Wine prefix " +
             prefix.path +
             " is a 32-bit one (made with WINEARCH=win32), which runs only 32-bit programs.\n\n"
             "A prefix made without WINEARCH=win32 runs both kinds; WINEPREFIX names the one to use");
    return true;
}

bool FailForPrefixBefore32Bit(LaunchResult& result) {
    const MappedPath prefix = WinePrefix();
    if (!prefix.Ok() || !PrefixLacks32BitSystem(prefix.path)) return false;
    Fail(result, LaunchFailure::PrefixWithout32Bit, 0, PrefixBefore32BitAdvice(prefix.path));
    return true;
}

// A Windows program runs through wine; one that the wine here cannot run is refused now, since wine
// itself would end quietly.
bool PlanWindowsProgram(LaunchResult& result, std::string& program) {
    program = FindOnPath("wine");
    if (program.empty()) {
        Fail(result, LaunchFailure::NoWine, 0,
             "It is a Windows program, and no \"wine\" was found on PATH to run it.\n\n"
             "On Debian, wine comes with the package wine. As root:\napt install wine");
        return false;
    }
    result.machine = WindowsMachine(result.mappedFile);
    const Architecture* architecture = FindArchitecture(result.machine);
    const std::vector<std::string> runs = WineArchitectures(program);
    const bool runsIt = architecture != nullptr
                            ? std::find(runs.begin(), runs.end(), architecture->folder) != runs.end()
                            : result.machine == 0;  // no PE header: wine's own reason will tell
    if (!runs.empty() && !runsIt) {
        const std::string what = architecture != nullptr
                                     ? "It is a " + std::string(architecture->words) + " Windows program"
                                     : "It is a Windows program for a processor with the machine code " +
                                           Hex(result.machine) + ", which wine does not know";
        const std::string reason =
            what + ", and the wine installed here runs only " + ListArchitectures(runs) + " ones";
        const std::string advice = architecture != nullptr ? InstallAdvice(*architecture) : "";
        Fail(result, LaunchFailure::WrongArchitecture, 0,
             advice.empty() ? reason : reason + ".\n\n" + advice);
        return false;
    }
    if (architecture != nullptr && FailForThirtyTwoBitPrefix(result, *architecture)) return false;
    if (std::find(runs.begin(), runs.end(), "i386") != runs.end() && FailForPrefixBefore32Bit(result)) {
        return false;
    }
    result.throughWine = true;
    result.argv = {"wine", result.mappedFile};
    return true;
}

// rfind from position 0 can match only at the start, so these are prefix tests. \177 is octal for
// the byte 0x7f that opens an ELF file; "#!" opens a script.
bool IsNativeProgram(const std::string& head) {
    return head.rfind("\177ELF", 0) == 0 || head.rfind("#!", 0) == 0;
}

// Decides what to run; false with the failure set when there is nothing that can be run.
bool PlanCommand(LaunchResult& result, const std::vector<std::string>& args, std::string& program) {
    struct stat info {};
    if (stat(result.mappedFile.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        // stat follows links, so ENOENT means either a missing file or a link whose target is
        // missing; lstat looks at the link itself and tells them apart. The first errno was saved
        // because lstat may change it.
        if (error == ENOENT && lstat(result.mappedFile.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            Fail(result, LaunchFailure::BrokenLink, 0,
                 "The file is a symbolic link to something that does not exist");
        } else if (!FailForLookupError(result, error, "file")) {
            Fail(result, LaunchFailure::NoSuchFile, error, "The file was not found");
        }
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        Fail(result, LaunchFailure::NotRegularFile, 0,
             std::string("It is ") + FileKind(info.st_mode) + ", not a program file");
        return false;
    }
    std::string head;
    if (!ReadHead(result.mappedFile, head)) {
        Fail(result, LaunchFailure::Unreadable, errno, "The file cannot be read");
        return false;
    }
    // A Windows program needs no execute permission, as it is wine that gets executed; permission
    // is checked only in the other branch.
    if (head.rfind("MZ", 0) == 0) {
        if (!PlanWindowsProgram(result, program)) return false;
    } else {
        if (access(result.mappedFile.c_str(), X_OK) != 0) {
            if (IsNativeProgram(head)) {
                Fail(result, LaunchFailure::NotExecutable, errno,
                     "It is a program of this system, but it may not be run");
            } else {
                Fail(result, LaunchFailure::NotAProgram, 0,
                     "The file is neither a Windows program nor marked as a program of this system");
            }
            return false;
        }
        // The signature only shapes the wording of a refusal: a file marked executable is tried
        // whatever its first bytes are, unless they are "MZ".
        program = result.mappedFile;
        result.argv = {result.mappedFile};
    }
    result.argv.insert(result.argv.end(), args.begin(), args.end());
    return true;
}

// Lines of Debian's wine wrapper that it writes at every start without 32-bit support; for a program
// that is not a 32-bit one they say nothing about what went wrong.
bool IsWine32Hint(std::string_view line) {
    static const char* const kHint[] = {"it looks like wine32 is missing", "multiarch needs to be enabled",
                                        "execute \"dpkg --add-architecture", "apt-get install wine32",
                                        "as root, please execute \"apt-get install wine32"};
    for (const char* text : kHint) {
        if (line.find(text) != std::string_view::npos) return true;
    }
    return false;
}

// A line of wine's debug channels without the thread number wine puts in front ("0024:err:module:...").
std::string_view WithoutThreadNumber(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == 4 && line.substr(0, 4).find_first_not_of("0123456789abcdef") == std::string_view::npos)
        line.remove_prefix(5);
    return line;
}

// Wine's debugger, when no display shows its crash dialog, writes a report of a crash on standard output:
// this line, then registers, stack, modules and threads, up to the last line of its system information.
constexpr char kCrashReport[] = "Unhandled exception: ";
constexpr char kCrashReportEnd[] = "    Host version:";

// Lines that wine's start program writes on standard output when it cannot start the file.
bool IsStartProgramLine(std::string_view line) {
    return line.starts_with("ShellExecuteEx failed:") ||
           line.starts_with("Application could not be started, or no application associated");
}

// One of wine's own lines: "wine: ..." from its loader, "err:", "fixme:", "warn:" or "trace:" from
// one of its modules, or its start program's complaint. Everything else a Windows program wrote itself.
bool IsWineLine(std::string_view line) {
    if (line.starts_with("wine: ") || IsStartProgramLine(line) || line.starts_with(kCrashReport)) return true;
    const std::string_view rest = WithoutThreadNumber(line);
    for (const char* channel : {"err:", "fixme:", "warn:", "trace:"}) {
        if (rest.starts_with(channel)) return true;
    }
    return false;
}

bool IsWineErrorLine(std::string_view line) {
    return line.starts_with("wine: ") || IsStartProgramLine(line) ||
           WithoutThreadNumber(line).starts_with("err:");
}

// A line by which wine says that it did not run the program at all: its loader's refusal (but not its
// report of a crash, which comes from a program that ran), a module that would not load, or its start
// program's complaint.
bool IsWineStartFailure(std::string_view line) {
    if (line.starts_with("wine: ")) return !line.starts_with("wine: Unhandled");
    return IsStartProgramLine(line) || WithoutThreadNumber(line).starts_with("err:module:");
}

// The last lines of what a program wrote, each one cut to a readable length. Of a crash report of wine's
// debugger only its first line stays: the rest would push every other line out of the box.
std::vector<std::string> LastLines(const std::string& output, bool dropWine32Hint) {
    constexpr size_t kMaxLines = 12;
    constexpr size_t kMaxLine = 200;
    std::vector<std::string> lines;
    bool inCrashReport = false;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (inCrashReport) {
            inCrashReport = !line.starts_with(kCrashReportEnd);
            continue;
        }
        inCrashReport = line.starts_with(kCrashReport);
        if (line.empty() || (dropWine32Hint && IsWine32Hint(line))) continue;
        if (line.size() > kMaxLine) line = line.substr(0, kMaxLine - 3) + "...";
        lines.push_back(line);
    }
    if (lines.size() > kMaxLines) lines.erase(lines.begin(), lines.end() - kMaxLines);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// The lines, each under whoever wrote it: wine or the program itself, each group in the order its lines
// came and the group that spoke first first. Empty when there are none.
std::string LabelledLines(const std::vector<std::string>& lines, bool throughWine, const std::string& file) {
    std::vector<std::string> wine;
    std::vector<std::string> program;
    for (const std::string& line : lines) (throughWine && IsWineLine(line) ? wine : program).push_back(line);
    const std::string wineBlock = wine.empty() ? "" : "Wine wrote:\n\n" + JoinLines(wine);
    const std::string programBlock =
        program.empty() ? "" : "\"" + file + "\" wrote:\n\n" + JoinLines(program);
    if (wine.empty() || program.empty()) return wineBlock + programBlock;
    const bool wineFirst = IsWineLine(lines.front());
    return wineFirst ? wineBlock + "\n\n" + programBlock : programBlock + "\n\n" + wineBlock;
}

// Takes a wait status, not an exit code. A crash reads "it was killed by signal SIGSEGV (11)";
// where the signal has no known abbreviation, only the number appears.
std::string HowItEnded(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return std::string("it was killed by signal ") + (name != nullptr ? std::string("SIG") + name : "") +
               " (" + std::to_string(WTERMSIG(status)) + ")";
    }
    return "its exit code was " + std::to_string(WEXITSTATUS(status));
}

struct PendingStart {
    LaunchResult result;
    StartVerdictReader reader;
};

// ShellExecute adds to this list and ReportFailedStarts empties it. It has no lock, so both belong
// on the same thread.
std::vector<PendingStart>& PendingStarts() {
    static std::vector<PendingStart> starts;
    return starts;
}

}  // namespace

// Returns the machine number from the PE header, or 0 when the file cannot be opened, is too short
// or lacks either signature. The four bytes at 0x3c of the DOS header give the PE header's offset,
// and the machine is the two bytes right after the four-byte signature there. An offset past the
// end of the file reads too little, so the result stays 0.
int WindowsMachine(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    unsigned char dos[64] = {};
    unsigned char pe[6] = {};
    int machine = 0;
    if (pread(fd, dos, sizeof dos, 0) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z') {
        const uint32_t offset = LittleEndian(dos + 0x3c, 4);
        if (pread(fd, pe, sizeof pe, offset) == sizeof pe && std::memcmp(pe, "PE\0\0", 4) == 0) {
            machine = static_cast<int>(LittleEndian(pe + 4, 2));
        }
    }
    close(fd);
    return machine;
}

// An architecture counts as supported when its ntdll.dll lies in one of wine's library folders. An
// empty list means that nothing could be learned, not that wine runs nothing, and
// PlanWindowsProgram reads it that way.
std::vector<std::string> WineArchitectures(const std::string& wine) {
    char resolved[PATH_MAX];
    // Links are resolved first, because the libraries lie beside the real file and not beside a
    // link to it: /opt/wine/bin/wine gives the prefix /opt/wine.
    if (realpath(wine.c_str(), resolved) == nullptr) return {};
    // <prefix>/bin/wine: its libraries lie in <prefix>/lib*/wine or <prefix>/lib/<multiarch>/wine.
    const std::filesystem::path prefix = std::filesystem::path(resolved).parent_path().parent_path();
    std::vector<std::filesystem::path> folders;
    // With an error code passed in, a missing lib folder lists as empty; without one the
    // iterator's constructor would throw.
    std::error_code ignored;
    for (const char* lib : {"lib", "lib64", "lib32"}) {
        folders.push_back(prefix / lib / "wine");
        for (const auto& entry : std::filesystem::directory_iterator(prefix / lib, ignored)) {
            // Multiarch folders only, such as x86_64-linux-gnu.
            if (entry.path().filename().string().find("-linux") != std::string::npos &&
                entry.is_directory(ignored)) {
                folders.push_back(entry.path() / "wine");
            }
        }
    }
    std::vector<std::string> runs;
    for (const Architecture& architecture : kArchitectures) {
        for (const std::filesystem::path& folder : folders) {
            if (std::filesystem::is_regular_file(
                    folder / (std::string(architecture.folder) + "-windows") / "ntdll.dll", ignored)) {
                runs.emplace_back(architecture.folder);
                // Stops at the first hit, so an architecture present in two folders is listed
                // once.
                break;
            }
        }
    }
    return runs;
}

bool JudgeVerdict(LaunchResult& result, const StartVerdict& verdict) {
    if (!result.started || verdict.outcome != StartVerdict::Outcome::Ended) return false;
    const std::vector<std::string> lines = LastLines(verdict.output, result.machine != 0x14c);
    // Wine ends with code 0 also when it could not run the program at all (a missing DLL, a prefix it
    // refuses), and then its own error lines say so. A program that did its work and ended at once,
    // through wine or not, has not failed.
    const bool endedWell = WIFEXITED(verdict.status) && WEXITSTATUS(verdict.status) == 0;
    const bool wineComplained =
        result.throughWine && std::any_of(lines.begin(), lines.end(),
                                          [](const std::string& line) { return IsWineErrorLine(line); });
    if (endedWell && !wineComplained) return false;
    const bool neverRan =
        result.throughWine && std::any_of(lines.begin(), lines.end(),
                                          [](const std::string& line) { return IsWineStartFailure(line); });
    const std::string written = LabelledLines(lines, result.throughWine, result.file);
    std::string reason =
        neverRan ? "Wine ended without running it: " + HowItEnded(verdict.status)
                 : "It ended right after it was started, so it is not running: " + HowItEnded(verdict.status);
    if (!written.empty()) {
        reason += ". " + written;
    } else {
        reason += result.throughWine ? ". Neither wine nor the program wrote anything about it"
                                     : ". It wrote nothing about it";
    }
    result.started = false;
    Fail(result, neverRan ? LaunchFailure::NotRunByWine : LaunchFailure::EndedAtStart, 0, reason);
    return true;
}

bool JudgeStart(LaunchResult& result, int timeoutMs) {
    if (!result.started || result.watchFd < 0) return false;
    return JudgeVerdict(result, AwaitStartVerdict(std::exchange(result.watchFd, -1), timeoutMs));
}

void ReportFailedStarts() {
    std::vector<PendingStart> starts = std::move(PendingStarts());
    PendingStarts().clear();
    if (starts.empty()) return;
    constexpr int kTimeoutMs = kStartWatchMs + 2000;
    if (QCoreApplication::instance() != nullptr) {
        // Woken by the watchers' verdicts, or at the deadline; meanwhile the window system hears that
        // every window has gone.
        QEventLoop loop;
        size_t waiting = starts.size();
        std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
        for (PendingStart& start : starts) {
            auto notifier = std::make_unique<QSocketNotifier>(start.result.watchFd, QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop,
                             [&, notifier = notifier.get()] {
                                 if (!start.reader.ReadFrom(start.result.watchFd)) return;
                                 notifier->setEnabled(false);
                                 if (--waiting == 0) loop.quit();
                             });
            notifiers.push_back(std::move(notifier));
        }
        QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        notifiers.clear();
        for (PendingStart& start : starts) {
            close(std::exchange(start.result.watchFd, -1));
            if (JudgeVerdict(start.result, start.reader.Verdict())) ShowLaunchError(nullptr, start.result);
        }
        return;
    }
    for (PendingStart& start : starts) JudgeStart(start.result, kTimeoutMs);
}

// The names and mapped paths are stored as soon as they are known, so a failure text can show the
// folder even when the file was the trouble. On success the result carries the watch descriptor
// that JudgeStart later takes.
LaunchResult Launch(const char* operation, const char* file, const char* parameters, const char* directory) {
    LaunchResult result;
    result.file = file != nullptr ? file : "";
    result.directory = directory != nullptr ? directory : "";
    // Null and "open" in any letter case mean the same; "print" is refused here, before any path
    // is looked at.
    if (operation != nullptr && strcasecmp(operation, "open") != 0) {
        Fail(result, LaunchFailure::UnsupportedOperation, 0,
             std::string("The operation \"") + operation + "\" is not supported");
        return result;
    }
    // The folder comes first, so when both names are wrong it is the folder that gets reported.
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
    result.watchFd = spawn.watchFd;
    return result;
}

std::string LaunchErrorText(const LaunchResult& result) {
    const std::string mapped =
        result.mappedDirectory.empty() ? "(no place on this system)" : result.mappedDirectory;
    // A reason of several paragraphs ends in a command or in the lines a program wrote: those stay as
    // they are, where a full stop would only be in the way of copying them.
    const bool asWritten = result.reason.find("\n\n") != std::string::npos || result.reason.empty() ||
                           result.reason.back() == '.';
    const std::string headline = result.failure == LaunchFailure::EndedAtStart
                                     ? "\"" + result.file + "\" started and then ended."
                                     : "Cannot start \"" + result.file + "\".";
    return headline + "\n\n" + "Folder: " + result.directory + "\n" + "On this system: " + mapped + "\n\n" +
           result.reason + (asWritten ? "" : ".");
}

void ShowLaunchError(QWidget* owner, const LaunchResult& result) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    QString::fromLocal8Bit(LaunchErrorText(result)), QMessageBox::Ok, owner);
    // The commands and lines in it are there to be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

}  // namespace shell

void ShellExecute(QWidget* owner, const char* operation, const char* file, const char* parameters,
                  const char* directory, int showCommand) {
    static_cast<void>(showCommand);
    shell::LaunchResult result = shell::Launch(operation, file, parameters, directory);
    if (!result.started) {
        shell::ShowLaunchError(owner, result);
    } else {
        shell::PendingStarts().push_back({std::move(result), {}});
    }
}
