#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "shell/ShellSpawn.h"

class QWidget;

// Starts `file` with `parameters` in `directory`, as the desktop shell's execute operation would.
// Shows a modal error box owned by `owner` when the program cannot be started; returns without waiting.
//
// On this desktop: `directory` and `file` are Windows names mapped into the Wine prefix (see
// ShellWinePath.h); a bare file name is looked for in `directory` only, never on PATH. `parameters`
// is split like a Windows program's runtime splits its command line (ShellCommandLine.h). A file that
// starts with "MZ" is a Windows program and runs as `wine <file> <arguments>` with wine from PATH;
// anything else must be executable and runs directly. No shell ever sees any of the texts.
// A Windows program whose architecture the installed wine does not run is refused before it starts, as
// is a 64-bit one in a prefix made with WINEARCH=win32, and any in a prefix made before wine's 32-bit
// side was installed (its 32-bit system folder empty), with the commands that mend that prefix.
// A start that fails later (wine refusing the prefix, a missing DLL) shows when the program ends at
// once: each start is watched for a short while, and ReportFailedStarts tells the player about it.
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
    NameTooLong,     // a name is longer than this system takes
    BrokenLink,      // a symbolic link to nothing
    LinkLoop,        // symbolic links that lead round in a loop
    NotRegularFile,  // a folder, pipe, device or socket
    Unreadable,      // cannot be opened to see what kind of program it is
    NotExecutable,   // a program of this system without execute permission
    NotAProgram,     // neither a Windows program nor executable here
    NoWine,
    WrongArchitecture,   // a Windows program that the installed wine cannot run
    PrefixWithout32Bit,  // a Wine prefix made before wine's 32-bit support came, which wine no longer runs
    StartFailed,         // the folder change or the exec itself failed
    EndedAtStart,        // started, but ended during the first moments (see ShellExecute)
    NotRunByWine,        // wine ended during the first moments without having run the program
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
    bool throughWine = false;
    int machine = 0;  // a Windows program's PE machine code (0x14c x86, 0x8664 x86-64), 0 if none
    pid_t pid = -1;
    int watchFd = -1;  // the start watch (ShellSpawn.h), owned by whoever takes the result
};

// The execute operation without any user interface. A started program is being watched: pass
// `watchFd` to JudgeStart (or close it).
LaunchResult Launch(const char* operation, const char* file, const char* parameters, const char* directory);

// The PE machine code of a Windows program file (one that starts with "MZ"); 0 when it has no PE header
// (a DOS program) or cannot be read.
int WindowsMachine(const std::string& path);

// The Windows architectures ("i386", "x86_64", "aarch64", "arm") that the wine installation around the
// program `wine` runs: those whose Windows-side ntdll.dll it has. Empty when its layout is unknown.
std::vector<std::string> WineArchitectures(const std::string& wine);

// Turns a started result into a failure when the watch saw it end in its first moments with an error
// or a signal, or through wine with code 0 after wine's own error lines (wine ends with 0 even when it
// could not run the program at all): NotRunByWine when wine's lines say it never ran the program,
// EndedAtStart otherwise. The reason holds how it ended and the last lines written on either stream,
// each under whoever wrote it (wine or the program). Closes the watch. False when the start stands.
bool JudgeStart(LaunchResult& result, int timeoutMs);

// The same for a verdict already read from the watch (StartVerdictReader).
bool JudgeVerdict(LaunchResult& result, const StartVerdict& verdict);

// Waits for the watches of every start that ShellExecute made and shows the error box for each one
// that ended at once. For the end of the program, after its windows are gone: the boxes have no owner.
// It waits in an event loop woken by the watchers' pipes (or their deadline), in which the window
// system also hears that the windows have gone.
void ReportFailedStarts();

// The text of the error box for a failed launch.
std::string LaunchErrorText(const LaunchResult& result);

// The desktop's error box for a failed launch, modal, owned by `owner`.
void ShowLaunchError(QWidget* owner, const LaunchResult& result);

}  // namespace shell
