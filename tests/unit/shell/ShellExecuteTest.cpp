/*
 * Drives the launch functions end to end: names and command lines go in, real processes are
 * started, and what those processes saw or wrote is compared with what was asked. ShellLaunchTest
 * builds a temporary Wine prefix whose Fly.exe links to a probe program; the probe dumps its state
 * to a record file, which AwaitProbe reads back. Further fixtures reuse that prefix for arguments,
 * failures, signals and error boxes, while scripts written by MakeProgram and MakeWine stand in
 * for programs that end early or keep writing. Much of the state is process-wide (environment,
 * signal handling, descriptors 1 and 2), so tests change it for a short stretch and put it back.
 * Where a front end has to end before its program, the test forks and lets the child play that
 * part.
 */
#include "shell/ShellExecute.h"

#include "tests/unit/CaseName.h"
#include "tests/unit/ShellTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of this variable to the program; OurEnvironment walks it to learn
// what a started program should have inherited.
extern char** environ;

namespace {

using shell::LaunchFailure;

#ifndef KOVRA_LAUNCH_PROBE
// Lets the file compile when the build passes no probe path; SetUp checks that the path exists
// before anything is launched.
#define KOVRA_LAUNCH_PROBE ""
#endif

// What the probe program found about itself when it was started.
struct ProbeRecord {
    // Holds the program's own name first, so a start with two parameters gives three entries.
    std::vector<std::string> args;
    std::string cwd;
    // Open descriptor numbers, each followed by a comma, so the three standard ones read "0,1,2,".
    std::string fds;
    std::string signalState;  // the probe's SigBlk, SigIgn and SigCgt lines from /proc
    // Stays -1 when no record could be read; AwaitProbe relies on that to tell a real process from
    // none.
    pid_t pid = -1;
    pid_t sid = -1;
    std::string tty;  // the controlling terminal's device number
    std::vector<std::string> env;
};

// Turns pairs of hex digits back into bytes, so values holding blanks or line ends survive the
// line-based record: "2d70" becomes "-p". An odd last digit is dropped, and a pair that does not
// start with a hex digit makes stoi throw.
std::string Unhex(const std::string& hex) {
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return text;
}

// The probe writes its files once, by rename; this only bounds the wait for a broken start.
bool WaitForFile(const std::string& path) {
    // 3000 rounds of 10 ms give a limit of about 30 seconds; a healthy start leaves the loop as
    // soon as the file appears.
    for (int i = 0; i < 3000; ++i) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Reads lines made of a key and a hex value. Keys that may repeat ("arg", "env") are appended in
// file order, the others overwrite, and unknown keys are passed over. A file that cannot be opened
// yields the default record with pid -1.
ProbeRecord ReadRecord(const std::string& path) {
    ProbeRecord record;
    std::ifstream in(path);
    std::string key;
    std::string hex;
    while (in >> key) {
        // When the value is empty nothing is extracted below, so without this the value of the
        // previous line would be taken again.
        hex.clear();
        // An empty argument leaves nothing after the key. Since >> skips line ends, a plain
        // extraction would then take the next line's key as the value: "arg" followed by "cwd 2f"
        // would read "cwd" as hex. So the one blank is consumed by hand and the value is read only
        // if the line goes on.
        if (in.peek() == ' ') {
            in.get();
        }
        if (in.peek() != '\n') {
            in >> hex;
        }
        const std::string value = Unhex(hex);
        if (key == "arg") {
            record.args.push_back(value);
        } else if (key == "env") {
            record.env.push_back(value);
        } else if (key == "cwd") {
            record.cwd = value;
        } else if (key == "fds") {
            record.fds = value;
        } else if (key == "signals") {
            record.signalState = value;
        } else if (key == "pid") {
            record.pid = std::stoi(value);
        } else if (key == "sid") {
            record.sid = std::stoi(value);
        } else if (key == "tty") {
            record.tty = value;
        }
    }
    return record;
}

// Copies the environment as it is at the time of the call, so it has to run while the ScopedEnv
// settings that the launch saw are still in force. The array ends with a null pointer.
std::vector<std::string> OurEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    return env;
}

// waitpid answers 0 while a child is still running and a pid for one that has ended; only -1 with
// ECHILD means that there is no child at all. A zombie found here is reaped by the call, so a
// second call could give a different answer.
bool HasNoChildren() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Takes the state letter from /proc. The program name stands in parentheses and may itself hold
// blanks or a ")", so the search is for the last one: in "12 (Fly.exe) S 1" the letter is two
// places after it. A zombie ('Z') counts as not running, and so does a pid without a stat file,
// which reads as empty text.
bool IsRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// A fake Wine prefix with C:\Kovra holding the probe as "Fly.exe"; the probe records into the prefix.
class ShellLaunchTest : public testing::Test {
protected:
    // The probe is linked rather than copied, under a mixed-case name, so tests can ask for
    // "fly.exe" or "FLY.EXE" and check that the name found on disk is the one used.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(KOVRA_LAUNCH_PROBE)) << "probe program missing";
        shelltest::MakeFolder(kovra_);
        std::filesystem::create_symlink(KOVRA_LAUNCH_PROBE, kovra_ + "/Fly.exe");
    }
    // Ends the probes that a test did not release, for example because an assertion returned
    // early. They are detached from the test process, so nothing else here would stop them.
    void TearDown() override {
        for (pid_t pid : probes_) {
            kill(pid, SIGKILL);
        }
    }

    // Call it after a successful launch: it waits for the record, reads it, and notes the pid for
    // TearDown. A timeout is reported as a failure but does not stop the test, which then goes on
    // with a default record.
    ProbeRecord AwaitProbe() {
        EXPECT_TRUE(WaitForFile(record_)) << "the program did not start";
        ProbeRecord record = ReadRecord(record_);
        // The check matters because of the kill in TearDown: kill with pid -1 addresses every
        // process the user may signal, and pid 0 the test's own process group.
        if (record.pid > 0) {
            probes_.push_back(record.pid);
        }
        return record;
    }

    // Lets the probe go on and returns the parent it had then.
    std::string ReleaseProbe(pid_t pid) {
        // The probe waits for this signal before it writes its second file. A result of 0 also
        // shows that the process still exists.
        EXPECT_EQ(kill(pid, SIGUSR1), 0) << "the program is no longer running";
        // A released probe ends by itself and its number may be given to another process, so
        // TearDown must no longer kill it.
        probes_.erase(std::remove(probes_.begin(), probes_.end(), pid), probes_.end());
        EXPECT_TRUE(WaitForFile(record_ + ".after"));
        std::ifstream in(record_ + ".after");
        std::string key;
        std::string hex;
        in >> key >> hex;
        // The parent's pid comes back as decimal text, which is why callers compare it with
        // std::to_string of a pid.
        return Unhex(hex);
    }

    // Has to stay the first member: the paths and environment settings below are initialised from
    // it in declaration order, and they are destroyed before it.
    shelltest::TempFolder root_;
    const std::string kovra_ = root_ / "prefix/drive_c/Kovra";
    const std::string record_ = root_ / "record";
    shelltest::ScopedEnv prefix_{"WINEPREFIX", root_ / "prefix"};
    // The probe learns where to write through its inherited environment, so a launch that dropped
    // the environment would show up as a program that did not start.
    shelltest::ScopedEnv recordEnv_{"KOVRA_PROBE_RECORD", record_};
    std::vector<pid_t> probes_;
};

// Checks the basic contract of a start: the right program, arguments and folder, no inherited
// descriptors, an unchanged environment, a session of its own and no tie to the launching process.
TEST_F(ShellLaunchTest, StartsADetachedProgramWithOnlyTheStandardDescriptors) {
    // Descriptors a front end may hold without close-on-exec must not leak into the program.
    const int stray = open("/dev/null", O_RDONLY);
    int strayPipe[2];
    ASSERT_EQ(pipe(strayPipe), 0);

    const shell::LaunchResult result = shell::Launch(nullptr, "fly.exe", "-pJETPACK -kc3", "C:\\Kovra");
    // Closed only after the launch, because they have to be open while the program is being
    // started for the descriptor check below to mean anything.
    close(stray);
    close(strayPipe[0]);
    close(strayPipe[1]);
    ASSERT_TRUE(result.started) << result.reason;
    // Asked while the program is still waiting to be released, so "no children" means that it is
    // not our child, rather than that it has already ended.
    EXPECT_TRUE(HasNoChildren()) << "the launcher left a child or zombie behind";

    const ProbeRecord record = AwaitProbe();
    // The pid returned by Launch has to be that of the program itself, not of some process in
    // between.
    EXPECT_EQ(record.pid, result.pid);
    EXPECT_EQ(record.args, (std::vector<std::string>{kovra_ + "/Fly.exe", "-pJETPACK", "-kc3"}));
    EXPECT_EQ(record.cwd, kovra_);
    EXPECT_EQ(record.fds, "0,1,2,");
    EXPECT_NE(record.sid, getsid(0));
    EXPECT_GT(record.sid, 0);
    // No controlling terminal, and not the session's leader: opening a terminal cannot make it one.
    EXPECT_EQ(record.tty, "0");
    EXPECT_NE(record.sid, record.pid);
    std::vector<std::string> ours = OurEnvironment();
    std::vector<std::string> theirs = record.env;
    // Only the content of the two environments matters, not its order, so both are sorted before
    // the comparison.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(theirs, ours);

    EXPECT_TRUE(IsRunning(record.pid));
    // The probe reports its parent after the release; a pid other than ours confirms from its side
    // that it was handed on.
    EXPECT_NE(ReleaseProbe(record.pid), std::to_string(getpid()));
}

// A forked child acts as the front end, launches and exits. The parent first waits for that child,
// so everything checked about the program afterwards is checked with its front end gone.
TEST_F(ShellLaunchTest, OutlivesTheFrontEndThatStartedIt) {
    const pid_t frontEnd = fork();
    ASSERT_GE(frontEnd, 0);
    if (frontEnd == 0) {
        const bool started = shell::Launch(nullptr, "fly.exe", " -kc3", "C:\\kovra").started;
        // _exit skips the exit handlers and destructors in the forked copy; otherwise the child
        // could run the test program's own clean-up, such as removing the temporary folder the
        // parent still uses. The launch result travels back as the exit code.
        _exit(started ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(frontEnd, &status, 0), frontEnd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const ProbeRecord record = AwaitProbe();
    EXPECT_EQ(record.args, (std::vector<std::string>{kovra_ + "/Fly.exe", "-kc3"}));
    EXPECT_TRUE(IsRunning(record.pid)) << "the program ended with its front end";
    EXPECT_NE(ReleaseProbe(record.pid), std::to_string(frontEnd));
}

// One command line with the arguments it has to arrive as.
struct ArgumentCase {
    const char* parameters;
    const char* directory;
    std::vector<std::string> args;  // after the program's own name; "{root}" stands for the temp folder
};

class ShellArgumentTest : public ShellLaunchTest, public testing::WithParamInterface<ArgumentCase> {
protected:
    // Replaces each "{root}", six characters long, with the temporary folder: "{root}/pwned"
    // becomes that folder's path plus "/pwned". The search starts again from the front after every
    // replacement, so the loop ends only because the folder's own path does not contain the
    // placeholder.
    std::string Expand(std::string text) const {
        for (size_t at; (at = text.find("{root}")) != std::string::npos;) {
            text.replace(at, 6, root_.Path().string());
        }
        return text;
    }
};

// Uses the operation "open" and an upper-case file name, which have to behave like no operation
// and "fly.exe". The launch must split the text into arguments without giving ";", "$(", a
// backquote, "|" or "*" any meaning.
TEST_P(ShellArgumentTest, ArgumentsArriveLiterallyWithoutAnyShell) {
    const ArgumentCase& c = GetParam();
    const std::string parameters = Expand(c.parameters);
    const shell::LaunchResult result = shell::Launch("open", "FLY.EXE", parameters.c_str(), c.directory);
    ASSERT_TRUE(result.started) << result.reason;

    const ProbeRecord record = AwaitProbe();
    std::vector<std::string> expected{kovra_ + "/Fly.exe"};
    for (const std::string& arg : c.args) {
        expected.push_back(Expand(arg));
    }
    EXPECT_EQ(record.args, expected);
    EXPECT_EQ(record.cwd, kovra_);
    // A shell that had interpreted one of the command lines would have created one of these three
    // files through touch or tee.
    EXPECT_FALSE(std::filesystem::exists(root_ / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "pwned2"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "out"));
}

// The cases cover a leading blank, an empty command line, a folder written with forward slashes
// and other letter case, an empty quoted argument and a tab as separator: "tab\there" arrives as
// "tab" and "here". In the last two cases the shell characters have to arrive as plain text, and
// "$HOME" loses its quotes but is not expanded.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellArgumentTest,
    testing::Values(
        ArgumentCase{"-pJETPACK -kc3", "C:\\Kovra", {"-pJETPACK", "-kc3"}},
        ArgumentCase{" -kc3", "C:\\kovra", {"-kc3"}}, ArgumentCase{"", "c:/KOVRA/", {}},
        ArgumentCase{"\"\" \"two words\" tab\there", "C:\\Kovra", {"", "two words", "tab", "here"}},
        ArgumentCase{"; touch {root}/pwned", "C:\\Kovra", {";", "touch", "{root}/pwned"}},
        ArgumentCase{"$(touch {root}/pwned) `touch {root}/pwned2` | tee {root}/out && \"$HOME\" *",
                     "C:\\Kovra",
                     {"$(touch", "{root}/pwned)", "`touch", "{root}/pwned2`", "|", "tee", "{root}/out", "&&",
                      "$HOME", "*"}}),
    [](const testing::TestParamInfo<ArgumentCase>& info) {
        return casename::CaseName({info.param.parameters}, info.index);
    });

// The probe plays the part of wine here, so the record shows the exact command line that wine
// would have received.
TEST_F(ShellLaunchTest, WindowsProgramRunsThroughWineFromPath) {
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    // Mode 0644 shows that a Windows program needs no execute permission when wine runs it.
    shelltest::MakeFile(kovra_ + "/Game.exe", std::string("MZ\x90\0\x03\0", 6), 0644);
    shelltest::MakeFolder(root_ / "bin");
    std::filesystem::create_symlink(KOVRA_LAUNCH_PROBE, root_ / "bin/wine");
    // The test's folder comes first on PATH so that a wine installed on the machine is not picked
    // instead.
    shelltest::ScopedEnv path("PATH", (root_ / "bin") + ":/usr/bin:/bin");

    const shell::LaunchResult result = shell::Launch(nullptr, "game.EXE", "-x \"a b\"", "C:\\kovra");
    ASSERT_TRUE(result.started) << result.reason;

    const ProbeRecord record = AwaitProbe();
    // The first entry is the bare name "wine", followed by the program's path with the letter case
    // found on disk and then the split parameters.
    EXPECT_EQ(record.args, (std::vector<std::string>{"wine", kovra_ + "/Game.exe", "-x", "a b"}));
    EXPECT_EQ(record.cwd, kovra_);
}

struct FailureCase {
    const char* name;
    // Runs after the fixture has made the prefix and before the launch, and gets the path of the
    // temporary folder.
    std::function<void(const std::string& root)> setUp;
    const char* operation;
    const char* file;
    const char* directory;
    LaunchFailure failure;
    // The errno value the result has to carry, or 0 where the launch refuses for a reason of its
    // own with no system error behind it.
    int error;
};

class ShellFailureTest : public ShellLaunchTest, public testing::WithParamInterface<FailureCase> {};

// Every refused launch must name its cause, repeat the file and folder as the caller gave them,
// and leave neither a child process nor a running program behind.
TEST_P(ShellFailureTest, ReportsWhyNothingStarted) {
    const FailureCase& c = GetParam();
    c.setUp(root_.Path().string());
    // Replaces PATH completely, so a wine installed on the machine cannot change the outcome;
    // "bin" exists only in the case that creates it.
    shelltest::ScopedEnv path("PATH", (root_ / "emptybin") + ":" + (root_ / "bin"));

    const shell::LaunchResult result = shell::Launch(c.operation, c.file, "-kc3", c.directory);
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.error, c.error) << std::strerror(result.error);
    if (c.error != 0) {
        EXPECT_NE(result.reason.find(std::strerror(c.error)), std::string::npos) << result.reason;
    }
    EXPECT_EQ(result.file, c.file);
    EXPECT_EQ(result.directory, c.directory);
    EXPECT_TRUE(HasNoChildren());
    // The probe writes its record when it runs, so a missing file shows that Fly.exe was not
    // started by mistake.
    EXPECT_FALSE(std::filesystem::exists(record_)) << "something ran";
}

void Nothing(const std::string&) {}

void MakeTextFile(const std::string& root) {
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/readme.txt", "not a program\n", 0644);
}

void MakeGarbageProgram(const std::string& root) {
    // The literal is split after \x7f because a hex escape takes in all hex digits that follow,
    // and the E of "ELF" is one. The magic number and the execute permission let the file pass as
    // a program of this system, so it is the start itself that fails, with ENOEXEC.
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/broken.exe",
                        "\x7f"
                        "ELF but not really",
                        0755);
}

// The script exists and is executable, yet starting it gives ENOENT because of the interpreter in
// its first line. The expected cause is therefore StartFailed and not NoSuchFile.
void MakeScriptWithoutInterpreter(const std::string& root) {
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/script", "#!/no/such/interpreter\n", 0755);
}

void MakeWindowsProgramAndUselessWine(const std::string& root) {
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/win.exe", "MZ", 0755);
    shelltest::MakeFile(root + "/bin/wine", "#!/bin/sh\n", 0644);  // on PATH but not executable
    shelltest::MakeFolder(root + "/bin/sub");
}

// copy_file carries the permissions over, so the execute bits have to be taken away afterwards.
// What remains is a real program of this system that may not be run, despite its .exe name.
void MakeProgramWithoutExecutePermission(const std::string& root) {
    const std::string path = root + "/prefix/drive_c/Kovra/true.exe";
    std::filesystem::copy_file("/bin/true", path);
    chmod(path.c_str(), 0644);
}

// The execute bits are set so that only the file type can give the FIFO away. Opening one for
// reading would block until a writer came, so the launch has to look at the type first.
void MakeFifo(const std::string& root) {
    shelltest::MakeFolder(root + "/prefix/drive_c/Kovra/Fifo");
    mkfifo((root + "/prefix/drive_c/Kovra/Fifo/fly.exe").c_str(), 0755);
}

void MakeBrokenLink(const std::string& root) {
    shelltest::MakeFolder(root + "/prefix/drive_c/Kovra/Links");
    std::filesystem::create_symlink(root + "/nowhere/fly.exe", root + "/prefix/drive_c/Kovra/Links/fly.exe");
}

// The two links name each other, so following either of them does not end at a file and the system
// reports ELOOP.
void MakeLinkLoop(const std::string& root) {
    const std::string links = root + "/prefix/drive_c/Kovra/Links";
    shelltest::MakeFolder(links);
    std::filesystem::create_symlink(links + "/other.exe", links + "/fly.exe");
    std::filesystem::create_symlink(links + "/fly.exe", links + "/other.exe");
}

// One component longer than any file name may be.
const std::string kLongNameText = std::string(300, 'f') + ".exe";
// FailureCase keeps bare pointers, so the text has to live as long as the test cases do. Within
// one source file such objects are initialised from top to bottom, so the string above is ready
// when its pointer is taken.
const char* const kLongName = kLongNameText.c_str();

void MakeFolderNamedLikeTheProgram(const std::string& root) {
    shelltest::MakeFolder(root + "/prefix/drive_c/Kovra/dir.exe");
}

// The order of checks shows in some cases: a folder that is really a file gives ENOTDIR, but still
// counts as NoSuchFolder. "C:\..\.." is refused as a name, without a system error, because it
// would climb above the drive. "win.exe" is executable and yet needs wine, because its content
// begins with "MZ".
INSTANTIATE_TEST_SUITE_P(
    Causes, ShellFailureTest,
    testing::Values(
        FailureCase{"NoSuchFolder", Nothing, nullptr, "fly.exe", "C:\\Missing", LaunchFailure::NoSuchFolder,
                    ENOENT},
        FailureCase{"FolderIsAFile", Nothing, nullptr, "fly.exe", "C:\\Kovra\\Fly.exe",
                    LaunchFailure::NoSuchFolder, ENOTDIR},
        FailureCase{"FolderClimbsOut", Nothing, nullptr, "fly.exe", "C:\\..\\..",
                    LaunchFailure::BadFolderName, 0},
        FailureCase{"RelativeFolder", Nothing, nullptr, "fly.exe", "Kovra", LaunchFailure::BadFolderName, 0},
        FailureCase{"NoFolder", Nothing, nullptr, "fly.exe", "", LaunchFailure::BadFolderName, 0},
        FailureCase{"NoSuchFile", Nothing, nullptr, "nofly.exe", "C:\\Kovra", LaunchFailure::NoSuchFile,
                    ENOENT},
        FailureCase{"NoFileName", Nothing, nullptr, "", "C:\\Kovra", LaunchFailure::BadFileName, 0},
        FailureCase{"NotAProgram", MakeTextFile, nullptr, "readme.txt", "C:\\Kovra",
                    LaunchFailure::NotAProgram, 0},
        FailureCase{"NoExecutePermission", MakeProgramWithoutExecutePermission, nullptr, "true.exe",
                    "C:\\Kovra", LaunchFailure::NotExecutable, EACCES},
        FailureCase{"FileIsAFolder", MakeFolderNamedLikeTheProgram, nullptr, "dir.exe", "C:\\Kovra",
                    LaunchFailure::NotRegularFile, 0},
        FailureCase{"FileIsAFifo", MakeFifo, nullptr, "fly.exe", "C:\\Kovra\\Fifo",
                    LaunchFailure::NotRegularFile, 0},
        FailureCase{"BrokenLink", MakeBrokenLink, nullptr, "fly.exe", "C:\\Kovra\\Links",
                    LaunchFailure::BrokenLink, 0},
        FailureCase{"LinkLoop", MakeLinkLoop, nullptr, "fly.exe", "C:\\Kovra\\Links", LaunchFailure::LinkLoop,
                    ELOOP},
        FailureCase{"FileNameTooLong", Nothing, nullptr, kLongName, "C:\\Kovra", LaunchFailure::NameTooLong,
                    ENAMETOOLONG},
        FailureCase{"NoWine", MakeWindowsProgramAndUselessWine, nullptr, "win.exe", "C:\\Kovra",
                    LaunchFailure::NoWine, 0},
        FailureCase{"ExecFormat", MakeGarbageProgram, nullptr, "broken.exe", "C:\\Kovra",
                    LaunchFailure::StartFailed, ENOEXEC},
        FailureCase{"MissingInterpreter", MakeScriptWithoutInterpreter, nullptr, "script", "C:\\Kovra",
                    LaunchFailure::StartFailed, ENOENT},
        FailureCase{"OtherOperation", Nothing, "print", "fly.exe", "C:\\Kovra",
                    LaunchFailure::UnsupportedOperation, 0}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Runs `action` and reports the modal box it showed, if any, closing it.
struct SeenBox {
    // Remains false when the action showed no box; the other fields then keep their defaults and
    // mean nothing.
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
};

// A modal box keeps the action from returning, so the box has to be closed from inside its own
// event loop. The timer is started beforehand with no delay and fires as soon as that loop runs.
// Being single-shot, it deals with one box; an action that showed a second one would hang.
SeenBox WatchForBox(const std::function<void()>& action) {
    SeenBox seen;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        // Everything is copied before the click, since the click ends the box's event loop and the
        // box may not outlive it.
        seen = {true,        box->windowTitle(),     box->text(),
                box->icon(), box->standardButtons(), box->parentWidget()};
        box->button(QMessageBox::Ok)->click();
    });
    timer.start(0);
    action();
    // If the action showed no box, the timer has not fired yet; this lets it run, find no modal
    // widget and leave the result untouched.
    QCoreApplication::processEvents();
    return seen;
}

class ShellExecuteBoxTest : public ShellLaunchTest {
protected:
    void SetUp() override {
        ShellLaunchTest::SetUp();
        // The display name belongs to the whole application, so it is saved here and restored in
        // TearDown for the tests that follow.
        oldName_ = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName("Kovra");
    }
    void TearDown() override {
        QGuiApplication::setApplicationDisplayName(oldName_);
        ShellLaunchTest::TearDown();
    }

    QString oldName_;
};

// The folder Sim does not exist in the prefix. The box has to give both the Windows name the
// caller used and the path it was translated to, in which "kovra" has become the "Kovra" found on
// disk, followed by the system's own message.
TEST_F(ShellExecuteBoxTest, FailureShowsAnErrorBoxOwnedByTheOwner) {
    QWidget owner;
    const SeenBox box =
        WatchForBox([&] { ShellExecute(&owner, nullptr, "fly.exe", " -kc3", "C:\\kovra\\Sim", 5); });
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.title, "Kovra");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box.parent, &owner);
    EXPECT_TRUE(box.text.contains("\"fly.exe\"")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("C:\\kovra\\Sim"));
    EXPECT_TRUE(box.text.contains(QString::fromStdString(kovra_ + "/Sim")));
    EXPECT_TRUE(box.text.contains(std::strerror(ENOENT)));
}

TEST_F(ShellExecuteBoxTest, SuccessShowsNoBox) {
    QWidget owner;
    const SeenBox box =
        WatchForBox([&] { ShellExecute(&owner, nullptr, "fly.exe", "-pJETPACK -kc3", "C:\\Kovra", 5); });
    EXPECT_FALSE(box.shown);
    // Three arguments are the program's name and the two parameters. The call also notes the
    // probe's pid so that TearDown ends it.
    EXPECT_EQ(AwaitProbe().args.size(), 3u);
}

// A Windows program file: a DOS header pointing at a PE header for `machine` (0: no PE header).
std::string WindowsProgram(int machine) {
    // The DOS header takes 0x40 bytes, and its field at 0x3c gives the offset of the PE header,
    // again 0x40, so the two parts follow each other directly. With `machine` 0 that offset points
    // to the very end of the file.
    std::string bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3c] = 0x40;
    if (machine != 0) {
        bytes += std::string("PE\0\0", 4);
        // The machine code is stored low byte first: 0x8664 is written as 0x64, 0x86. With the 18
        // zero bytes after it, the 20-byte file header is complete, which makes 88 bytes in all.
        bytes += static_cast<char>(machine & 0xff);
        bytes += static_cast<char>(machine >> 8);
        bytes += std::string(18, '\0');
    }
    return bytes;
}

// A wine installation laid out as Debian's, under `root`/wine, running the Windows sides named.
void MakeWine(const std::string& root, std::initializer_list<const char*> architectures,
              const std::string& script = "#!/bin/sh\nexit 0\n") {
    shelltest::MakeFile(root + "/wine/usr/bin/wine", script, 0755);
    // Each ntdll.dll gets the same content, even the one under i386-windows, so the architectures
    // that the tests expect can only come from the folder names.
    for (const char* architecture : architectures) {
        shelltest::MakeFile(
            root + "/wine/usr/lib/x86_64-linux-gnu/wine/" + architecture + "-windows/ntdll.dll",
            WindowsProgram(0x8664));
    }
    // Windows-side folders without ntdll.dll, as the 64-bit-only package leaves one, count for nothing.
    shelltest::MakeFile(root + "/wine/usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll", "MZ");
}

void MakeProgram(const std::string& root, const std::string& name, const std::string& bytes, mode_t mode) {
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/" + name, bytes, mode);
}

// One failing launch with the complete reason expected for it, in which "{prefix}" stands for the
// Wine prefix.
struct TextCase {
    const char* name;
    std::function<void(const std::string& root)> setUp;
    std::string file;
    std::string prefix;  // the Wine prefix below the temporary folder
    LaunchFailure failure;
    std::string reason;
};

class ShellErrorTextTest : public testing::TestWithParam<TextCase> {};

// Compares the reason word for word and then checks how LaunchErrorText ends the message built
// from it. No probe is needed, since none of these launches may succeed.
TEST_P(ShellErrorTextTest, TheReasonNamesTheCause) {
    const TextCase& c = GetParam();
    shelltest::TempFolder root;
    shelltest::MakeFolder(root / "prefix/drive_c/Kovra");
    c.setUp(root.Path().string());
    shelltest::ScopedEnv prefix("WINEPREFIX", root / c.prefix);
    // Only the wine that MakeWine may have put into the temporary folder can be found; without
    // that call the launch sees no wine at all.
    shelltest::ScopedEnv path("PATH", (root / "wine/usr/bin") + ":" + (root / "emptybin"));

    const shell::LaunchResult result = shell::Launch(nullptr, c.file.c_str(), "-kc3", "C:\\Kovra");
    ASSERT_FALSE(result.started) << "it started: " << result.argv[0];
    EXPECT_EQ(result.failure, c.failure);
    std::string reason = c.reason;
    for (size_t at; (at = reason.find("{prefix}")) != std::string::npos;)
        reason.replace(at, 8, root / c.prefix);
    EXPECT_EQ(result.reason, reason);
    // The box ends in a full stop, unless its last paragraph is a command or lines a program wrote.
    const std::string text = shell::LaunchErrorText(result);
    // "It is a folder, not a program file" therefore gets a full stop in the box, while a reason
    // ending in an "apt install" command stays as it is, so that the command can be copied without
    // a stray dot.
    const bool asWritten = reason.find("\n\n") != std::string::npos || reason.back() == '.';
    const std::string tail = "\n\n" + reason + (asWritten ? "" : ".");
    // Guards the subtraction below, which is unsigned and would wrap if the text were shorter than
    // the tail. It also demands that something stands in front of the reason.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

const char* const kWine32Advice =
    "On Debian, 32-bit support comes with the package wine32. As root:\ndpkg --add-architecture i386 && apt "
    "update && apt install wine32:i386";

// A prefix name of 4200 characters exceeds the 4096 that Linux allows for a path, and a file name
// of 300 exceeds the usual 255 for one component. The architecture cases combine a machine code in
// the program, the sides that the wine has and, in some, the prefix's system.reg.
INSTANTIATE_TEST_SUITE_P(
    Causes, ShellErrorTextTest,
    testing::Values(
        TextCase{"PrefixTooLong", Nothing, "fly.exe", std::string(4200, 'p'), LaunchFailure::NameTooLong,
                 "The folder name is too long here: File name too long"},
        TextCase{"FileNameTooLong", Nothing, std::string(300, 'f'), "prefix", LaunchFailure::NameTooLong,
                 "The file name is too long here: File name too long"},
        TextCase{"BrokenLink", MakeBrokenLink, "Links\\fly.exe", "prefix", LaunchFailure::BrokenLink,
                 "The file is a symbolic link to something that does not exist"},
        TextCase{"LinkLoop", MakeLinkLoop, "Links\\fly.exe", "prefix", LaunchFailure::LinkLoop,
                 "The file name leads into a loop of symbolic links: Too many levels of symbolic links"},
        TextCase{"Fifo", MakeFifo, "Fifo\\fly.exe", "prefix", LaunchFailure::NotRegularFile,
                 "It is a named pipe (FIFO), not a program file"},
        TextCase{"Folder", MakeFolderNamedLikeTheProgram, "dir.exe", "prefix", LaunchFailure::NotRegularFile,
                 "It is a folder, not a program file"},
        TextCase{"NoExecutePermission", MakeProgramWithoutExecutePermission, "true.exe", "prefix",
                 LaunchFailure::NotExecutable,
                 "It is a program of this system, but it may not be run: Permission denied"},
        TextCase{"NotAProgram", MakeTextFile, "readme.txt", "prefix", LaunchFailure::NotAProgram,
                 "The file is neither a Windows program nor marked as a program of this system"},
        TextCase{"NoWine",
                 [](const std::string& root) { MakeProgram(root, "fly.exe", WindowsProgram(0x8664), 0644); },
                 "fly.exe", "prefix", LaunchFailure::NoWine,
                 "It is a Windows program, and no \"wine\" was found on PATH to run it.\n\nOn Debian, wine "
                 "comes with the package wine. As root:\napt install wine"},
        TextCase{"ThirtyTwoBitOnSixtyFourBitWine",
                 [](const std::string& root) {
                     MakeProgram(root, "fly.exe", WindowsProgram(0x14c), 0644);
                     // This wine has the 64-bit side only. MakeWine also leaves an i386-windows
                     // folder without ntdll.dll, which must not be taken for 32-bit support.
                     MakeWine(root, {"x86_64"});
                 },
                 "fly.exe", "prefix", LaunchFailure::WrongArchitecture,
                 std::string("It is a 32-bit x86 Windows program, and the wine installed here runs only "
                             "64-bit x86 ones.\n\n") +
                     kWine32Advice},
        TextCase{"SixtyFourBitOnThirtyTwoBitWine",
                 [](const std::string& root) {
                     MakeProgram(root, "fly.exe", WindowsProgram(0x8664), 0644);
                     MakeWine(root, {"i386"});
                 },
                 "fly.exe", "prefix", LaunchFailure::WrongArchitecture,
                 "It is a 64-bit x86 Windows program, and the wine installed here runs only 32-bit x86 "
                 "ones.\n\nOn "
                 "Debian, 64-bit support comes with the package wine64. As root:\napt install wine64"},
        TextCase{"ArmOnIntelWine",
                 [](const std::string& root) {
                     // No package would help here, so the reason ends without advice and simply
                     // lists both sides that are installed.
                     MakeProgram(root, "fly.exe", WindowsProgram(0xaa64), 0644);
                     MakeWine(root, {"i386", "x86_64"});
                 },
                 "fly.exe", "prefix", LaunchFailure::WrongArchitecture,
                 "It is a 64-bit ARM Windows program, and the wine installed here runs only 32-bit x86 and "
                 "64-bit x86 ones"},
        TextCase{
            "SixtyFourBitInAThirtyTwoBitPrefix",
            [](const std::string& root) {
                MakeProgram(root, "fly.exe", WindowsProgram(0x8664), 0644);
                // The wine could run both kinds, so the refusal has to come from the "#arch=win32"
                // line in the prefix's system.reg.
                MakeWine(root, {"i386", "x86_64"});
                shelltest::MakeFile(root + "/prefix/system.reg",
                                    "WINE REGISTRY Version 2\n;; All keys relative to "
                                    "REGISTRY\\\\Machine\n\n#arch=win32\n");
            },
            "fly.exe", "prefix", LaunchFailure::WrongArchitecture,
            "It is a 64-bit x86 Windows program, and the Wine prefix {prefix} is a 32-bit one (made with "
            "WINEARCH=win32), which runs only 32-bit programs.\n\nA prefix made without WINEARCH=win32 "
            "runs both kinds; WINEPREFIX names the one to use"},
        TextCase{"UnknownMachine",
                 [](const std::string& root) {
                     // A machine code without a known name has to appear in the reason as the hex
                     // number itself.
                     MakeProgram(root, "fly.exe", WindowsProgram(0x1234), 0644);
                     MakeWine(root, {"i386", "x86_64"});
                 },
                 "fly.exe", "prefix", LaunchFailure::WrongArchitecture,
                 "It is a Windows program for a processor with the machine code 0x1234, which wine does not "
                 "know, and the wine installed here runs only 32-bit x86 and 64-bit x86 ones"},
        TextCase{
            "PrefixMadeBeforeWine32",
            [](const std::string& root) {
                MakeProgram(root, "fly.exe", WindowsProgram(0x8664), 0644);
                MakeWine(root, {"i386", "x86_64"});
                shelltest::MakeFile(root + "/prefix/system.reg",
                                    "WINE REGISTRY Version 2\n;; All keys relative to "
                                    "REGISTRY\\\\Machine\n\n#arch=win64\n");
                shelltest::MakeFile(root + "/prefix/drive_c/windows/system32/kernel32.dll", "MZ");
                // The folder exists but is empty, which is the sign the launch goes by. The
                // program is a 64-bit one and is refused all the same, because wine would run
                // nothing in such a prefix.
                shelltest::MakeFolder(root + "/prefix/drive_c/windows/syswow64");
            },
            "fly.exe", "prefix", LaunchFailure::PrefixWithout32Bit,
            "The Wine prefix {prefix} was made before wine's 32-bit support was installed: its 32-bit "
            "system folder (drive_c/windows/syswow64) is empty, and wine now runs no program in it, 64-bit "
            "ones included. These commands bring it up to date, in about half a minute; the files in it "
            "stay:\n\nrm -f {prefix}/.update-timestamp\nWINEPREFIX={prefix} wineboot -u"},
        TextCase{"ExecFormat", MakeGarbageProgram, "broken.exe", "prefix", LaunchFailure::StartFailed,
                 "The program could not be started: Exec format error"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Root reads every file: as root the launch runs in a child that has become the user "nobody".
TEST(ShellErrorText, AnUnreadableWindowsProgramSaysSo) {
    shelltest::TempFolder root;
    // The user "nobody" must be able to pass through the temporary folder; otherwise the launch
    // would fail on the folder and not on the unreadable file.
    chmod(root.Path().c_str(), 0755);
    // 0311 has no read bit for anyone, so reading fails for the owner as well when the tests do
    // not run as root.
    MakeProgram(root.Path().string(), "fly.exe", WindowsProgram(0x8664), 0311);
    shelltest::ScopedEnv prefix("WINEPREFIX", root / "prefix");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first: once setuid has given up root, setgid would no longer be
        // allowed. Exit code 2 lets the parent tell this failure from a wrong answer.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        const shell::LaunchResult result = shell::Launch(nullptr, "fly.exe", "", "C:\\Kovra");
        // The child's assertions would not reach the parent's test run, so it sends the cause as a
        // number, a bar and the reason through the pipe.
        const std::string answer = std::to_string(static_cast<int>(result.failure)) + "|" + result.reason;
        (void)!write(report[1], answer.data(), answer.size());
        _exit(0);
    }
    // As long as the parent held this end open, the read loop below would not see the end of the
    // data and would wait forever.
    close(report[1]);
    std::string answer;
    char chunk[512];
    for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) > 0;)
        answer.append(chunk, static_cast<size_t>(got));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not become another user";
    EXPECT_EQ(answer, std::to_string(static_cast<int>(LaunchFailure::Unreadable)) +
                          "|The file cannot be read: Permission denied");
}

// WindowsMachine has to answer 0 whenever it cannot read a full PE header. The last case keeps
// 0x43 of the 88 bytes, which cuts the file off within the four-byte "PE" signature.
TEST(ShellWindowsProgram, TheArchitectureComesFromThePeHeader) {
    shelltest::TempFolder root;
    const struct {
        std::string bytes;
        int machine;
    } cases[] = {{WindowsProgram(0x14c), 0x14c},
                 {WindowsProgram(0x8664), 0x8664},
                 {WindowsProgram(0), 0},                        // a DOS program: no PE header
                 {"MZ", 0},                                     // cut short
                 {WindowsProgram(0x8664).substr(0, 0x43), 0}};  // the PE header cut short
    for (const auto& c : cases) {
        shelltest::MakeFile(root / "program.exe", c.bytes);
        EXPECT_EQ(shell::WindowsMachine(root / "program.exe"), c.machine) << c.bytes.size();
    }
}

// The empty case still contains the i386-windows folder with only zlib1.dll and must give no
// architecture. The link lies outside the installation, so the library folders are found only if
// it is followed to the real wine first.
TEST(ShellWindowsProgram, WineArchitecturesComeFromItsLibraryFolders) {
    const struct {
        std::initializer_list<const char*> installed;
        std::vector<std::string> runs;
    } cases[] = {
        {{"x86_64"}, {"x86_64"}}, {{"i386"}, {"i386"}}, {{"i386", "x86_64"}, {"i386", "x86_64"}}, {{}, {}}};
    for (const auto& c : cases) {
        shelltest::TempFolder root;
        MakeWine(root.Path().string(), c.installed);
        // Reached through a link, as /usr/bin/wine is on Debian.
        std::filesystem::create_symlink(root / "wine/usr/bin/wine", root / "wine-link");
        EXPECT_EQ(shell::WineArchitectures(root / "wine-link"), c.runs);
    }
}

// The state the front end may be in when it starts the simulator; the simulator gets none of it.
struct SignalCase {
    const char* name;
    std::function<void()> apply;
};

// Saves the handling of every signal and the blocked mask before a case changes them, and restores
// them afterwards. Without that, SIGCHLD left ignored would make ended children vanish unseen, and
// the waitpid calls in later tests would fail with ECHILD.
class ShellSignalTest : public ShellLaunchTest, public testing::WithParamInterface<SignalCase> {
protected:
    void SetUp() override {
        ShellLaunchTest::SetUp();
        // Signal numbers start at 1, and the array is indexed by them directly, leaving element 0
        // unused. For numbers the system does not let a program change, the call that sets them
        // back simply fails and alters nothing.
        for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, nullptr, &saved_[signal]);
        sigprocmask(SIG_SETMASK, nullptr, &savedMask_);
    }
    void TearDown() override {
        for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &saved_[signal], nullptr);
        sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
        ShellLaunchTest::TearDown();
    }

    struct sigaction saved_[NSIG] {};
    sigset_t savedMask_{};
};

// An ignored signal stays ignored across exec, so the launch has to undo this itself for the new
// program.
void Ignore(int signal) { ::signal(signal, SIG_IGN); }
// A caught signal falls back to its default at exec, since the handler's code is gone; the empty
// handler only has to be something other than default or ignored.
void Catch(int signal) {
    ::signal(signal, [](int) {});
}

// Brings the test process into one of the states below, launches, and compares what the probe
// found about itself. All three masks have to be zero: nothing blocked, nothing ignored, nothing
// caught.
TEST_P(ShellSignalTest, TheProgramStartsWithDefaultSignalsAndNothingBlocked) {
    GetParam().apply();
    shell::LaunchResult result = shell::Launch(nullptr, "fly.exe", "-kc3", "C:\\Kovra");
    ASSERT_TRUE(result.started) << result.reason;
    // JudgeStart is not called here, so the descriptor for watching the start is still open and
    // the test has to close it.
    close(result.watchFd);
    EXPECT_EQ(AwaitProbe().signalState,
              "SigBlk:\t0000000000000000;SigIgn:\t0000000000000000;SigCgt:\t0000000000000000;");
}

INSTANTIATE_TEST_SUITE_P(
    FrontEndStates, ShellSignalTest,
    testing::Values(
        // The print library ignores SIGPIPE in the process that prints, even when it finds no printer.
        SignalCase{"AfterAPrintLookup",
                   [] {
                       // Points the print library at a socket that does not exist, so the lookup
                       // ends without a printer whatever the machine has installed.
                       shelltest::ScopedEnv server("CUPS_SERVER", "/nonexistent/cups.sock");
                       cups_dest_t* dests = nullptr;
                       cupsFreeDests(cupsGetDests2(CUPS_HTTP_DEFAULT, &dests), dests);
                       // Confirms the precondition: if the library left SIGPIPE alone, the launch
                       // would have nothing to undo and the case would prove nothing.
                       struct sigaction pipe {};
                       sigaction(SIGPIPE, nullptr, &pipe);
                       ASSERT_EQ(pipe.sa_handler, SIG_IGN) << "the print library no longer ignores SIGPIPE";
                   }},
        SignalCase{"StartedUnderNohup", [] { Ignore(SIGHUP), Ignore(SIGINT), Ignore(SIGQUIT); }},
        SignalCase{"ChildrenIgnored", [] { Ignore(SIGCHLD); }},
        SignalCase{"HandlersOfItsOwn",
                   [] { Catch(SIGTERM), Catch(SIGUSR1), Catch(SIGALRM), Catch(SIGPIPE); }},
        SignalCase{"SignalsBlocked",
                   [] {
                       sigset_t all;
                       sigfillset(&all);
                       // The blocked mask is inherited through both fork and exec, so the program
                       // would start deaf to these signals unless the launch cleared it.
                       sigprocmask(SIG_BLOCK, &all, nullptr);
                   }}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A program that ends in its first moments is a failed start; one that runs on, or one of this
// system that ends well, is not.
struct WatchCase {
    const char* name;
    std::string script;  // the program, a shell script of this system; or the wine on PATH
    bool windows;        // started as a 64-bit Windows program through that wine
    bool failed;
    std::string reason;  // the whole reason, for a failed start
    // Cases in which wine itself could not run the program override this with NotRunByWine.
    LaunchFailure failure = LaunchFailure::EndedAtStart;
};

class ShellStartWatchTest : public ShellLaunchTest, public testing::WithParamInterface<WatchCase> {};

// Launches a short script, lets JudgeStart watch it, and checks the verdict and the reason. For a
// Windows case the script takes the place of wine and sim.exe is merely a header; otherwise the
// script is sim.exe itself.
TEST_P(ShellStartWatchTest, AnEarlyEndIsReportedWithWhatItWrote) {
    const WatchCase& c = GetParam();
    const std::string root = root_.Path().string();
    if (c.windows) {
        MakeProgram(root, "sim.exe", WindowsProgram(0x8664), 0644);
        MakeWine(root, {"i386", "x86_64"}, "#!/bin/sh\n" + c.script);
    } else {
        MakeProgram(root, "sim.exe", "#!/bin/sh\n" + c.script, 0755);
    }
    shelltest::ScopedEnv path("PATH", (root_ / "wine/usr/bin") + ":/usr/bin:/bin");
    // What the program writes goes on to our standard error; keep it out of the test's output.
    const int savedError = dup(2);
    const int sink = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Redirected before the launch, because the processes it starts inherit descriptor 2 as it is
    // at that moment, and restored only after the judgement.
    dup2(sink, 2);
    shell::LaunchResult result = shell::Launch(nullptr, "sim.exe", "", "C:\\Kovra");
    // True means that the start was judged a failure. JudgeStart is called only for a launch that
    // worked, and on a failure it also turns result.started to false and fills in the cause and
    // the reason.
    const bool judged = result.started && shell::JudgeStart(result, 20000);
    dup2(savedError, 2);
    close(savedError);
    close(sink);
    // The cases that run on sleep for 30 seconds; noting the pid lets TearDown end them early.
    if (result.pid > 0) probes_.push_back(result.pid);

    // StartFailed would mean that the script could not be executed at all, which would say nothing
    // about the watch.
    ASSERT_NE(result.failure, LaunchFailure::StartFailed) << result.reason;
    EXPECT_EQ(judged, c.failed);
    EXPECT_EQ(result.started, !c.failed);
    if (c.failed) {
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.reason, c.reason);
    }
    // After the judgement the result must no longer hold a descriptor, whichever way the verdict
    // went.
    EXPECT_EQ(result.watchFd, -1);
}

std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += (text.empty() ? "" : "\n") + std::string("line ") + std::to_string(i);
    return text;
}

// Opens the reason when the program did run and then ended; the text below is for the case in
// which wine did not get as far as running it.
constexpr char kEnded[] = "It ended right after it was started, so it is not running: ";
constexpr char kNotRun[] = "Wine ended without running it: ";

// Of 20 written lines the reason keeps the last 12, 9 to 20. Exit code 0 is a good end for a
// program of this system, but through wine it is a failure if wine's own error lines were written;
// other text with code 0 is not. Lines are sorted by writer: "sim: no scenery" goes under
// "sim.exe", "0024:err:ole:..." under Wine. The pauses of 0.2 seconds separate writes to the two
// streams, so that their order of arrival is certain.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellStartWatchTest,
    testing::Values(
        WatchCase{"EndsWithAnError", "echo 'sim: no data file' >&2; exit 3\n", false, true,
                  std::string(kEnded) + "its exit code was 3. \"sim.exe\" wrote:\n\nsim: no data file"},
        WatchCase{"KilledBySignal", "kill -SEGV $$\n", false, true,
                  std::string(kEnded) + "it was killed by signal SIGSEGV (11). It wrote nothing about it"},
        WatchCase{"KeepsTheLastLines",
                  "i=1; while [ $i -le 20 ]; do echo \"line $i\" >&2; i=$((i+1)); done; exit 1\n", false,
                  true, std::string(kEnded) + "its exit code was 1. \"sim.exe\" wrote:\n\n" + Lines(9, 20)},
        WatchCase{"EndsWellAtOnce", "exit 0\n", false, false, ""},
        WatchCase{"RunsOn", "exec sleep 30\n", false, false, ""},
        // Debian's wine writes its wine32 hint at every start; for a 64-bit program it is noise.
        WatchCase{"WineRefusesThePrefix",
                  "echo 'it looks like wine32 is missing, you should install it.' >&2\n"
                  "echo 'multiarch needs to be enabled first.  as root, please' >&2\n"
                  "echo 'execute \"dpkg --add-architecture i386 && apt-get update &&' >&2\n"
                  "echo 'apt-get install wine32:i386\"' >&2\n"
                  "echo \"wine: '/p' is a 32-bit installation, it cannot support 64-bit applications.\" >&2\n"
                  "exit 1\n",
                  true, true,
                  std::string(kNotRun) +
                      "its exit code was 1. Wine wrote:\n\nwine: '/p' is a 32-bit installation, it "
                      "cannot support 64-bit applications.",
                  LaunchFailure::NotRunByWine},
        // Wine ends with code 0 when it could not run the program at all; its own error lines tell.
        WatchCase{
            "WineEndsWithItsOwnError",
            "echo '0024:fixme:ntdll:NtQuerySystemInformation info_class SYSTEM_PERFORMANCE' >&2\n"
            "echo '0024:err:module:import_dll Library MSVCR100.dll (which is needed by "
            "L\"fly.exe\") not found' >&2\n"
            "exit 0\n",
            true, true,
            std::string(kNotRun) +
                "its exit code was 0. Wine wrote:\n\n0024:fixme:ntdll:NtQuerySystemInformation info_class "
                "SYSTEM_PERFORMANCE\n0024:err:module:import_dll Library MSVCR100.dll (which is needed by "
                "L\"fly.exe\") not found",
            LaunchFailure::NotRunByWine},
        WatchCase{
            "WineLoaderRefuses", "echo 'wine: could not load kernel32.dll, status c0000135' >&2; exit 0\n",
            true, true,
            std::string(kNotRun) +
                "its exit code was 0. Wine wrote:\n\nwine: could not load kernel32.dll, status c0000135",
            LaunchFailure::NotRunByWine},
        // Wine's start program gives its reasons on standard output.
        WatchCase{
            "WineSaysWhyOnStandardOutput",
            "echo 'Application could not be started, or no application associated with the specified "
            "file.'\necho 'ShellExecuteEx failed: Bad EXE format for C:\\Kovra\\sim.exe.'\nexit 1\n",
            true, true,
            std::string(kNotRun) +
                "its exit code was 1. Wine wrote:\n\nApplication could not be started, or no application "
                "associated with the specified file.\nShellExecuteEx failed: Bad EXE format for "
                "C:\\Kovra\\sim.exe.",
            LaunchFailure::NotRunByWine},
        // Both streams, in the order they came, under whoever wrote each line.
        WatchCase{"BothStreamsInTheirOrder",
                  "echo 'sim: one'\nsleep 0.2\necho 'sim: two' >&2\nsleep 0.2\necho 'sim: three'\nexit 3\n",
                  false, true,
                  std::string(kEnded) +
                      "its exit code was 3. \"sim.exe\" wrote:\n\nsim: one\nsim: two\nsim: three"},
        WatchCase{"TheSimulatorsLinesAndWines",
                  "echo 'sim: no scenery'\nsleep 0.2\n"
                  "echo '0024:err:ole:CoGetClassObject class not registered' >&2\nexit 3\n",
                  true, true,
                  std::string(kEnded) +
                      "its exit code was 3. \"sim.exe\" wrote:\n\nsim: no scenery\n\nWine wrote:\n\n"
                      "0024:err:ole:CoGetClassObject class not registered"},
        // Without a display wine's debugger reports a crash on standard output; its first line stands for it.
        WatchCase{
            "TheProgramCrashedWithoutADisplay",
            "echo 'sim: loading'\n"
            "printf 'Unhandled exception: page fault on write access to 0x0 in 64-bit code (0x140007ca6).\\n"
            "Register dump:\\n rip:0000000140007ca6 rsp:000000000021fd20\\nBacktrace:\\n"
            "=>0 0x00000140007ca6 in fly (+0x7ca6)\\nModules:\\nThreads:\\nSystem information:\\n"
            "    Wine build: wine-8.0 (Debian 8.0~repack-4)\\n    Host version: 6.1.0\\n'\n"
            "sleep 0.2\necho '0110:err:winediag:nodrv_CreateWindow Application tried to create a window' "
            ">&2\n"
            "exit 5\n",
            true, true,
            std::string(kEnded) +
                "its exit code was 5. \"sim.exe\" wrote:\n\nsim: loading\n\nWine wrote:\n\nUnhandled "
                "exception: "
                "page fault on write access to 0x0 in 64-bit code (0x140007ca6).\n0110:err:winediag:"
                "nodrv_CreateWindow Application tried to create a window"},
        // A crash is a program that ran; wine only reports it.
        WatchCase{"TheProgramCrashed",
                  "echo 'wine: Unhandled page fault on write access to 0000000000000000 at address "
                  "0000000140007CA6 (thread 0024), starting debugger...' >&2\nexit 5\n",
                  true, true,
                  std::string(kEnded) +
                      "its exit code was 5. Wine wrote:\n\nwine: Unhandled page fault on write access to "
                      "0000000000000000 at address 0000000140007CA6 (thread 0024), starting debugger..."},
        // A launcher that starts the simulator and ends at once, with a word on its error output.
        WatchCase{"WineProgramEndsWellAtOnce", "echo 'stderr: simulator started' >&2; exit 0\n", true, false,
                  ""},
        WatchCase{"WineRunsOn", "exec sleep 30\n", true, false, ""}),
    [](const testing::TestParamInfo<WatchCase>& info) { return std::string(info.param.name); });

// A file that does not exist reads as empty, so the answer is then false for any text that is not
// empty.
bool FileHas(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.find(text) != std::string::npos;
}

// The program writes a line every 0.1 seconds, 40 in all, so it runs for about four seconds, well
// past the end of the forked front end. It writes the file "done" only if none of its writes
// failed.
TEST_F(ShellLaunchTest, WhatTheProgramWritesLaterStillReachesTheFrontEndsErrorOutput) {
    // Writes to its standard error before, during and well after the watch and the front end's end; a
    // write into a pipe nobody reads would end it with SIGPIPE.
    MakeProgram(
        root_.Path().string(), "talk.exe",
        "#!/bin/sh\ni=0\nwhile [ $i -lt 40 ]; do echo \"line $i\" >&2 || exit 7; sleep 0.1; i=$((i+1)); "
        "done\necho ok >'" +
            (root_ / "done") + "'\n",
        0755);
    const std::string frontEndError = root_ / "front-end-stderr";
    const pid_t frontEnd = fork();
    ASSERT_GE(frontEnd, 0);
    if (frontEnd == 0) {
        // The file stands in for the front end's standard error. O_APPEND makes every write go to
        // the end, whichever process holding the file does the writing.
        const int file = open(frontEndError.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(file, 2);
        shell::LaunchResult result = shell::Launch(nullptr, "talk.exe", "", "C:\\Kovra");
        const bool failed = !result.started || shell::JudgeStart(result, 20000);
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(frontEnd, &status, 0), frontEnd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start was judged a failure";
    // The last line must still be missing at this point; otherwise the program would have finished
    // first and the test would not show what happens after the front end's end.
    EXPECT_FALSE(FileHas(frontEndError, "line 39")) << "the front end did not end before the program";
    ASSERT_TRUE(WaitForFile(root_ / "done")) << "the program ended before its last line";
    EXPECT_TRUE(FileHas(frontEndError, "line 0\n"));
    // This line was written after the front end had gone, so its presence shows that output is
    // still passed on without it.
    EXPECT_TRUE(FileHas(frontEndError, "line 39\n"));
}

// The front end's own output goes away while the program runs on: a terminal that is closed, or a
// journal whose pipe is gone. The relays drop what they cannot pass on; the program sees no failed write.
struct GoneOutputCase {
    const char* name;
    bool terminal;  // a pseudo-terminal whose master is closed; else a pipe whose reader is closed
};

class ShellGoneOutputTest : public ShellLaunchTest, public testing::WithParamInterface<GoneOutputCase> {};

// The program notes trouble in a result file that is independent of its two output streams. The
// front end launches it and ends, then the test closes the reading side while the program is still
// in its loop, and at the end the file must hold "ok" and nothing else.
TEST_P(ShellGoneOutputTest, TheProgramWritesOnUntroubled) {
    const std::string result = root_ / "result";
    // Notes a SIGPIPE or a failed write on either stream instead of dying of it.
    MakeProgram(root_.Path().string(), "talk.exe",
                "#!/bin/sh\ntrap 'echo SIGPIPE >>\"" + result +
                    "\"' PIPE\ni=0\nwhile [ $i -lt 40 ]; do\n"
                    "  echo \"out $i\" || { echo \"failed out $i\" >>\"" +
                    result +
                    "\"; exit 7; }\n"
                    "  echo \"err $i\" >&2 || { echo \"failed err $i\" >>\"" +
                    result +
                    "\"; exit 7; }\n"
                    "  sleep 0.1; i=$((i+1))\ndone\necho ok >>\"" +
                    result + "\"\n",
                0755);
    int reader = -1;
    int writer = -1;
    if (GetParam().terminal) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        // The other side of a pseudo-terminal can be opened only after grantpt and unlockpt, so
        // these steps have to keep their order.
        ASSERT_EQ(grantpt(reader), 0);
        ASSERT_EQ(unlockpt(reader), 0);
        writer = open(ptsname(reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
    } else {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        reader = ends[0];
        writer = ends[1];
    }
    ASSERT_GE(writer, 0);
    const pid_t frontEnd = fork();
    ASSERT_GE(frontEnd, 0);
    if (frontEnd == 0) {
        // The copies made by dup2 do not carry close-on-exec, so both output streams stay open in
        // whatever the launch starts from here.
        dup2(writer, 1);
        dup2(writer, 2);
        shell::LaunchResult started = shell::Launch(nullptr, "talk.exe", "", "C:\\Kovra");
        const bool failed = !started.started || shell::JudgeStart(started, 20000);
        _exit(failed ? 1 : 0);
    }
    // The test gives up its own copy, leaving the writing side to the processes that were started.
    close(writer);
    int status = 0;
    ASSERT_EQ(waitpid(frontEnd, &status, 0), frontEnd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start was judged a failure";
    std::string seen;
    char chunk[4096];
    // The timeout of 0 takes only what has already arrived. Reading on to the end of the data
    // would last until the program had finished, and the output has to go away before that.
    for (pollfd ready{reader, POLLIN, 0}; poll(&ready, 1, 0) > 0;) {
        const ssize_t got = read(reader, chunk, sizeof chunk);
        if (got <= 0) break;
        seen.append(chunk, static_cast<size_t>(got));
    }
    close(reader);  // the terminal closes, the journal goes away
    EXPECT_NE(seen.find("out 0"), std::string::npos) << seen;
    EXPECT_NE(seen.find("err 0"), std::string::npos) << seen;
    // With 40 rounds of 0.1 seconds the program should still be in its loop; if the last line were
    // already here, closing the reader would have come too late to test anything.
    EXPECT_EQ(seen.find("err 39"), std::string::npos) << "the output went away only after the program ended";
    ASSERT_TRUE(WaitForFile(result)) << "the program did not reach its end";
    std::ifstream in(result);
    // The comparison is with the whole content, because a noted SIGPIPE or failed write would
    // stand in the same file.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "ok\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, ShellGoneOutputTest,
                         testing::Values(GoneOutputCase{"ClosedTerminal", true},
                                         GoneOutputCase{"ClosedPipe", false}),
                         [](const testing::TestParamInfo<GoneOutputCase>& info) {
                             return std::string(info.param.name);
                         });

// Closes every error box that appears while the front end waits for its starts, noting what they said.
class BoxCloser {
public:
    // A repeating timer, unlike the single shot in WatchForBox, since several boxes may follow one
    // another. It fires inside each box's own event loop, so the object has to exist before the
    // call that shows them.
    BoxCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box that has been clicked may still be the active modal widget for a moment;
            // skipping hidden ones keeps its text from being noted twice.
            if (box == nullptr || box->isHidden()) return;
            texts_.push_back(box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start(20);
    }
    const std::vector<std::string>& Texts() const { return texts_; }

private:
    QTimer timer_;
    std::vector<std::string> texts_;
};

// Starts three programs, of which one ends with an error, one runs on and one is killed by a
// signal. Only the first and the last may give a box, in the order they were started.
TEST_F(ShellLaunchTest, AfterTheWindowsTheStartsThatEndedAtOnceAreReported) {
    MakeProgram(root_.Path().string(), "fails.exe", "#!/bin/sh\necho 'fails: no scenery'\nexit 3\n", 0755);
    MakeProgram(root_.Path().string(), "runs.exe", "#!/bin/sh\nexec sleep 5\n", 0755);
    MakeProgram(root_.Path().string(), "signal.exe", "#!/bin/sh\nkill -ABRT $$\n", 0755);
    const int savedOutput = dup(1);
    const int sink = open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // Takes the place of standard output before the launches, so that the line "fails.exe" writes
    // can be looked for in a file afterwards.
    dup2(sink, 1);
    QWidget owner;
    // No BoxCloser exists yet, so these calls must return without a box; one shown here would wait
    // for a click that does not come. An early end is left for ReportFailedStarts to tell.
    for (const char* file : {"fails.exe", "runs.exe", "signal.exe"})
        ShellExecute(&owner, nullptr, file, "", "C:\\Kovra", 5);
    BoxCloser closer;
    shell::ReportFailedStarts();
    // Restored before the first assertion, because a failed ASSERT leaves the test at once and
    // later tests would go on writing into the file.
    dup2(savedOutput, 1);
    close(savedOutput);
    close(sink);

    ASSERT_EQ(closer.Texts().size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with these words.
    EXPECT_EQ(closer.Texts()[0].rfind("\"fails.exe\" started and then ended.\n\n", 0), 0u)
        << closer.Texts()[0];
    EXPECT_NE(closer.Texts()[0].find("its exit code was 3. \"fails.exe\" wrote:\n\nfails: no scenery"),
              std::string::npos)
        << closer.Texts()[0];
    EXPECT_NE(closer.Texts()[1].find("it was killed by signal SIGABRT (6)"), std::string::npos)
        << closer.Texts()[1];
    // The same line must appear both in the box and on the front end's output: quoting it does not
    // keep it from being passed on.
    EXPECT_TRUE(FileHas(root_ / "stdout", "fails: no scenery\n")) << "the line did not reach standard output";
}

}  // namespace
