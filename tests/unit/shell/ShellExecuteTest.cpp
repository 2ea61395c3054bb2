#include "shell/ShellExecute.h"

#include "tests/unit/ShellTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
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

extern char** environ;

namespace {

using shell::LaunchFailure;

#ifndef KOVRA_LAUNCH_PROBE
#define KOVRA_LAUNCH_PROBE ""
#endif

// What the probe program found about itself when it was started.
struct ProbeRecord {
    std::vector<std::string> args;
    std::string cwd;
    std::string fds;
    pid_t pid = -1;
    pid_t sid = -1;
    std::vector<std::string> env;
};

std::string Unhex(const std::string& hex) {
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return text;
}

// The probe writes its files once, by rename; this only bounds the wait for a broken start.
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 3000; ++i) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

ProbeRecord ReadRecord(const std::string& path) {
    ProbeRecord record;
    std::ifstream in(path);
    std::string key;
    std::string hex;
    while (in >> key) {
        hex.clear();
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
        } else if (key == "pid") {
            record.pid = std::stoi(value);
        } else if (key == "sid") {
            record.sid = std::stoi(value);
        }
    }
    return record;
}

std::vector<std::string> OurEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    return env;
}

bool HasNoChildren() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

bool IsRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// A fake Wine prefix with C:\Kovra holding the probe as "Fly.exe"; the probe records into the prefix.
class ShellLaunchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(KOVRA_LAUNCH_PROBE)) << "probe program missing";
        shelltest::MakeFolder(kovra_);
        std::filesystem::create_symlink(KOVRA_LAUNCH_PROBE, kovra_ + "/Fly.exe");
    }
    void TearDown() override {
        for (pid_t pid : probes_) {
            kill(pid, SIGKILL);
        }
    }

    ProbeRecord AwaitProbe() {
        EXPECT_TRUE(WaitForFile(record_)) << "the program did not start";
        ProbeRecord record = ReadRecord(record_);
        if (record.pid > 0) {
            probes_.push_back(record.pid);
        }
        return record;
    }

    // Lets the probe go on and returns the parent it had then.
    std::string ReleaseProbe(pid_t pid) {
        EXPECT_EQ(kill(pid, SIGUSR1), 0) << "the program is no longer running";
        probes_.erase(std::remove(probes_.begin(), probes_.end(), pid), probes_.end());
        EXPECT_TRUE(WaitForFile(record_ + ".after"));
        std::ifstream in(record_ + ".after");
        std::string key;
        std::string hex;
        in >> key >> hex;
        return Unhex(hex);
    }

    shelltest::TempFolder root_;
    const std::string kovra_ = root_ / "prefix/drive_c/Kovra";
    const std::string record_ = root_ / "record";
    shelltest::ScopedEnv prefix_{"WINEPREFIX", root_ / "prefix"};
    shelltest::ScopedEnv recordEnv_{"KOVRA_PROBE_RECORD", record_};
    std::vector<pid_t> probes_;
};

TEST_F(ShellLaunchTest, StartsADetachedProgramWithOnlyTheStandardDescriptors) {
    // Descriptors a front end may hold without close-on-exec must not leak into the program.
    const int stray = open("/dev/null", O_RDONLY);
    int strayPipe[2];
    ASSERT_EQ(pipe(strayPipe), 0);

    const shell::LaunchResult result = shell::Launch(nullptr, "fly.exe", "-pJETPACK -kc3", "C:\\Kovra");
    close(stray);
    close(strayPipe[0]);
    close(strayPipe[1]);
    ASSERT_TRUE(result.started) << result.reason;
    EXPECT_TRUE(HasNoChildren()) << "the launcher left a child or zombie behind";

    const ProbeRecord record = AwaitProbe();
    EXPECT_EQ(record.pid, result.pid);
    EXPECT_EQ(record.args, (std::vector<std::string>{kovra_ + "/Fly.exe", "-pJETPACK", "-kc3"}));
    EXPECT_EQ(record.cwd, kovra_);
    EXPECT_EQ(record.fds, "0,1,2,");
    EXPECT_NE(record.sid, getsid(0));
    EXPECT_GT(record.sid, 0);
    std::vector<std::string> ours = OurEnvironment();
    std::vector<std::string> theirs = record.env;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(theirs, ours);

    EXPECT_TRUE(IsRunning(record.pid));
    EXPECT_NE(ReleaseProbe(record.pid), std::to_string(getpid()));
}

TEST_F(ShellLaunchTest, OutlivesTheFrontEndThatStartedIt) {
    const pid_t frontEnd = fork();
    ASSERT_GE(frontEnd, 0);
    if (frontEnd == 0) {
        const bool started = shell::Launch(nullptr, "fly.exe", " -kc3", "C:\\kovra").started;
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

struct ArgumentCase {
    const char* parameters;
    const char* directory;
    std::vector<std::string> args;  // after the program's own name; "{root}" stands for the temp folder
};

class ShellArgumentTest : public ShellLaunchTest, public testing::WithParamInterface<ArgumentCase> {
protected:
    std::string Expand(std::string text) const {
        for (size_t at; (at = text.find("{root}")) != std::string::npos;) {
            text.replace(at, 6, root_.Path().string());
        }
        return text;
    }
};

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
    EXPECT_FALSE(std::filesystem::exists(root_ / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "pwned2"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "out"));
}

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
                      "$HOME", "*"}}));

TEST_F(ShellLaunchTest, WindowsProgramRunsThroughWineFromPath) {
    shelltest::MakeFile(kovra_ + "/Game.exe", std::string("MZ\x90\0\x03\0", 6), 0644);
    shelltest::MakeFolder(root_ / "bin");
    std::filesystem::create_symlink(KOVRA_LAUNCH_PROBE, root_ / "bin/wine");
    shelltest::ScopedEnv path("PATH", (root_ / "bin") + ":/usr/bin:/bin");

    const shell::LaunchResult result = shell::Launch(nullptr, "game.EXE", "-x \"a b\"", "C:\\kovra");
    ASSERT_TRUE(result.started) << result.reason;

    const ProbeRecord record = AwaitProbe();
    EXPECT_EQ(record.args, (std::vector<std::string>{"wine", kovra_ + "/Game.exe", "-x", "a b"}));
    EXPECT_EQ(record.cwd, kovra_);
}

struct FailureCase {
    const char* name;
    std::function<void(const std::string& root)> setUp;
    const char* operation;
    const char* file;
    const char* directory;
    LaunchFailure failure;
    int error;
};

class ShellFailureTest : public ShellLaunchTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ShellFailureTest, ReportsWhyNothingStarted) {
    const FailureCase& c = GetParam();
    c.setUp(root_.Path().string());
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
    EXPECT_FALSE(std::filesystem::exists(record_)) << "something ran";
}

void Nothing(const std::string&) {}

void MakeTextFile(const std::string& root) {
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/readme.txt", "not a program\n", 0644);
}

void MakeGarbageProgram(const std::string& root) {
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/broken.exe",
                        "\x7f"
                        "ELF but not really",
                        0755);
}

void MakeScriptWithoutInterpreter(const std::string& root) {
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/script", "#!/no/such/interpreter\n", 0755);
}

void MakeWindowsProgramAndUselessWine(const std::string& root) {
    shelltest::MakeFile(root + "/prefix/drive_c/Kovra/win.exe", "MZ", 0755);
    shelltest::MakeFile(root + "/bin/wine", "#!/bin/sh\n", 0644);  // on PATH but not executable
    shelltest::MakeFolder(root + "/bin/sub");
}

void MakeFolderNamedLikeTheProgram(const std::string& root) {
    shelltest::MakeFolder(root + "/prefix/drive_c/Kovra/dir.exe");
}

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
        FailureCase{"NotExecutable", MakeTextFile, nullptr, "readme.txt", "C:\\Kovra",
                    LaunchFailure::NotExecutable, EACCES},
        FailureCase{"FileIsAFolder", MakeFolderNamedLikeTheProgram, nullptr, "dir.exe", "C:\\Kovra",
                    LaunchFailure::NotExecutable, EISDIR},
        FailureCase{"NoWine", MakeWindowsProgramAndUselessWine, nullptr, "win.exe", "C:\\Kovra",
                    LaunchFailure::NoWine, ENOENT},
        FailureCase{"ExecFormat", MakeGarbageProgram, nullptr, "broken.exe", "C:\\Kovra",
                    LaunchFailure::StartFailed, ENOEXEC},
        FailureCase{"MissingInterpreter", MakeScriptWithoutInterpreter, nullptr, "script", "C:\\Kovra",
                    LaunchFailure::StartFailed, ENOENT},
        FailureCase{"OtherOperation", Nothing, "print", "fly.exe", "C:\\Kovra",
                    LaunchFailure::UnsupportedOperation, 0}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Runs `action` and reports the modal box it showed, if any, closing it.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
};

SeenBox WatchForBox(const std::function<void()>& action) {
    SeenBox seen;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        seen = {true,        box->windowTitle(),     box->text(),
                box->icon(), box->standardButtons(), box->parentWidget()};
        box->button(QMessageBox::Ok)->click();
    });
    timer.start(0);
    action();
    QCoreApplication::processEvents();
    return seen;
}

class ShellExecuteBoxTest : public ShellLaunchTest {
protected:
    void SetUp() override {
        ShellLaunchTest::SetUp();
        oldName_ = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName("Kovra");
    }
    void TearDown() override {
        QGuiApplication::setApplicationDisplayName(oldName_);
        ShellLaunchTest::TearDown();
    }

    QString oldName_;
};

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
    EXPECT_EQ(AwaitProbe().args.size(), 3u);
}

}  // namespace
