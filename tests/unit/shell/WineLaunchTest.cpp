// The launch layer with the system's real wine: Windows probe programs (32-bit and 64-bit, console
// and GUI, built with mingw-w64) started in a real Wine prefix, and what Windows showed them. ctest's
// wine.launch runs these in the prefix that wine.prefix made; elsewhere they skip.
#include "shell/ShellExecute.h"
#include "shell/ShellSpawn.h"

#include "tests/unit/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#ifndef KOVRA_WINE_PROBES
// Lets the file compile when the build names no probe folder; SetUp looks for a probe before a
// test goes on.
#define KOVRA_WINE_PROBES ""
#endif

namespace {

using shell::LaunchFailure;

// What a Windows probe recorded: its command line, arguments, folder and environment as Windows gave them.
struct WindowsRecord {
    std::string commandLine;
    // In the order recorded, with the program's own path first.
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::string> env;
    // Stays 0 when the record has no bits line, which matches neither 32 nor 64.
    int bits = 0;
};

// The probe writes UTF-16 code units as four hex digits each; these tests use ASCII only.
std::string FromUnits(const std::string& hex) {
    std::string text;
    // Takes four digits at a time, so 00410042 becomes "AB"; a shorter rest at the end is ignored.
    for (size_t i = 0; i + 3 < hex.size(); i += 4) {
        const int unit = std::stoi(hex.substr(i, 4), nullptr, 16);
        // A unit outside ASCII turns into a question mark, so it shows up as a mismatch instead of
        // being cut to a byte.
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

// Each line is a key, a space and a value. Lines with arg or env may repeat and keep their order;
// unknown keys are passed over. A file that can't be opened gives an empty record.
WindowsRecord ReadWindowsRecord(const std::string& path) {
    WindowsRecord record;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        // A key with no space after it has an empty value, so a bare arg line still counts as an
        // empty argument.
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "cmdline") record.commandLine = FromUnits(value);
        if (key == "arg") record.args.push_back(FromUnits(value));
        if (key == "cwd") record.cwd = FromUnits(value);
        if (key == "env") record.env.push_back(FromUnits(value));
        // Unlike the other values this one is a plain decimal number, not hex units.
        if (key == "bits") record.bits = std::stoi(value);
    }
    return record;
}

// A Unix path as wine's drive Z: shows it.
std::string OnDriveZ(std::string path) {
    // For example, /tmp/a/record becomes Z:\tmp\a\record. The path must be absolute, or the result
    // would not start at the drive's root.
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// Polls every 20 ms. The condition is tested before the clock, so one that already holds returns
// true at once, whatever the limit. The steady clock keeps the limit right if the system time is
// changed.
bool WaitFor(const std::function<bool()>& condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Reads the state letter from /proc, which also works for a process that is not our child. A
// zombie counts as ended, although kill(pid, 0) would still succeed on it; a missing file leaves
// the text empty and gives false.
bool IsAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a closing one, so the
    // last one is sought. In "42 (fly.exe) S 1" the state S is two characters after it.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// False also when WineArchitectures returns nothing, so a caller that must tell "no 32-bit
// support" from "unknown" has to check for an empty list first.
bool WineRuns32Bit() {
    const std::vector<std::string> runs = shell::WineArchitectures(shell::FindOnPath("wine"));
    return std::find(runs.begin(), runs.end(), "i386") != runs.end();
}

constexpr char kNeedsWine32[] =
    "needs wine32, which this machine does not have: ctest's wine.wine32 adds it where CI or "
    "KOVRA_INSTALL_WINE32=1 is set";

// Probe(64, "gui") names probe64-gui.exe in the probe folder.
std::string Probe(int bits, const char* kind) {
    return std::string(KOVRA_WINE_PROBES) + "/probe" + std::to_string(bits) + "-" + kind + ".exe";
}

// The temporary folder and record path are new for each test, but the Wine prefix is shared by all
// of them. That is why tests install under drive_c in folders that are cleared, and why started
// processes are kept in a list to be killed.
class WineLaunchTest : public testing::Test {
protected:
    void SetUp() override {
        const char* prefix = std::getenv("KOVRA_WINE_PREFIX");
        // An empty variable counts as unset. A skip in SetUp keeps the test body from running.
        if (prefix == nullptr || *prefix == '\0') {
            GTEST_SKIP() << "needs the Wine prefix of ctest's wine.launch (tests/wine/wine_prefix.sh)";
        }
        if (!std::filesystem::exists(Probe(64, "console"))) {
            GTEST_SKIP() << "no Windows probes in " << KOVRA_WINE_PROBES
                         << ": mingw-w64 is missing (tools/setup.sh installs it)";
        }
        prefix_ = prefix;
        drive_ = prefix_ + "/drive_c";
        // Linux treats these as three different folders. One left by an earlier test could be
        // picked instead of the folder the next test installs, since the lookup accepts other
        // spellings.
        for (const char* folder : {"Kovra", "KOVRA", "kovra"})
            std::filesystem::remove_all(drive_ + "/" + folder);
    }
    void TearDown() override {
        for (pid_t pid : started_) {
            // The wait ends once the process is gone or a zombie, so it doesn't depend on anyone
            // reaping it.
            kill(pid, SIGKILL);
            WaitFor([pid] { return !IsAlive(pid); }, 10);
        }
        for (const char* folder : {"Kovra", "KOVRA", "kovra"})
            std::filesystem::remove_all(drive_ + "/" + folder);
    }

    // copy_file throws when the target exists, so a test that installs twice under the same name
    // must remove the folder in between.
    void Install(const std::string& probe, const std::string& folder, const std::string& name = "fly.exe") {
        shelltest::MakeFolder(drive_ + "/" + folder);
        std::filesystem::copy_file(probe, drive_ + "/" + folder + "/" + name);
    }

    // Starts as the front end does, with the start watch; returns the result as the front end judged it.
    shell::LaunchResult Start(const char* file, const char* parameters, const char* directory) {
        shell::LaunchResult result = shell::Launch(nullptr, file, parameters, directory);
        // Noted before the start is judged, so TearDown ends the process even if the verdict is a
        // failure.
        if (result.pid > 0) started_.push_back(result.pid);
        shell::JudgeStart(result, 30000);
        return result;
    }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value. After 60
    // seconds without a record the caller gets an empty one, and its comparisons fail as well.
    WindowsRecord AwaitRecord() {
        EXPECT_TRUE(WaitFor([this] { return std::filesystem::exists(record_); }, 60))
            << "the probe did not start";
        return ReadWindowsRecord(record_);
    }

    std::string prefix_;
    std::string drive_;
    shelltest::TempFolder temp_;
    // Declared after temp_ and before recordEnv_, as each is initialized from the one before it.
    const std::string record_ = temp_ / "record";
    // Set while the fixture is constructed, so it is in the environment before a test launches
    // anything. The probe is a Windows program and needs the path in drive Z: form.
    shelltest::ScopedEnv recordEnv_{"KOVRA_PROBE_RECORD", OnDriveZ(record_)};
    // The space and the second equals sign show whether a value arrives whole.
    shelltest::ScopedEnv mark_{"KOVRA_PROBE_MARK", "a b=c"};
    std::vector<pid_t> started_;
};

// folderOnDisk and fileOnDisk are what Install creates, while directory is what the launch is
// given, and the two may differ in case. The expected commandLine, args and cwd carry the spelling
// on disk.
struct WineCase {
    const char* name;
    int bits;
    const char* kind;
    const char* folderOnDisk;
    const char* fileOnDisk;
    const char* parameters;
    const char* directory;
    const char* commandLine;  // as the Windows program sees it
    std::vector<std::string> args;
    const char* cwd;
};

class WineCommandLineTest : public WineLaunchTest, public testing::WithParamInterface<WineCase> {};

// The launch asks for fly.exe in every case, so a program stored as FLY.EXE has to be found by a
// case-blind lookup.
TEST_P(WineCommandLineTest, TheWindowsProgramGetsTheLineAndFolderAsWindowsWouldGiveThem) {
    const WineCase& c = GetParam();
    if (c.bits == 32 && !WineRuns32Bit()) GTEST_SKIP() << kNeedsWine32;
    Install(Probe(c.bits, c.kind), c.folderOnDisk, c.fileOnDisk);
    const shell::LaunchResult result = Start("fly.exe", c.parameters, c.directory);
    // Stops here on a refused start, which would otherwise cost the full wait for a record.
    ASSERT_TRUE(result.started) << result.reason;
    const WindowsRecord record = AwaitRecord();
    EXPECT_EQ(record.commandLine, c.commandLine);
    EXPECT_EQ(record.args, c.args);
    EXPECT_EQ(record.cwd, c.cwd);
    EXPECT_EQ(record.bits, c.bits);
    // Compares the whole entry, name and value together.
    EXPECT_NE(std::find(record.env.begin(), record.env.end(), "KOVRA_PROBE_MARK=a b=c"), record.env.end());
    // A record shows just that the probe ran; the pid handed back must also belong to a process
    // that is still there.
    EXPECT_TRUE(IsAlive(result.pid)) << "the simulator ended";
}

// Parameters with and without a leading space must both end up one space after the quoted program
// path. For UpperCaseOnDisk, C:\kovra and fly.exe become "C:\KOVRA\FLY.EXE" -kc3. Quotes around
// two words stay in the command line but are gone from args.
INSTANTIATE_TEST_SUITE_P(WineProbes, WineCommandLineTest,
                         testing::Values(WineCase{"JetpackConsole",
                                                  64,
                                                  "console",
                                                  "Kovra",
                                                  "fly.exe",
                                                  "-pJETPACK -kc3",
                                                  "C:\\Kovra",
                                                  "\"C:\\Kovra\\fly.exe\" -pJETPACK -kc3",
                                                  {"C:\\Kovra\\fly.exe", "-pJETPACK", "-kc3"},
                                                  "C:\\Kovra"},
                                         WineCase{"KovrajetGui",
                                                  64,
                                                  "gui",
                                                  "Kovra",
                                                  "fly.exe",
                                                  " -kc3",
                                                  "C:\\kovra",
                                                  "\"C:\\Kovra\\fly.exe\" -kc3",
                                                  {"C:\\Kovra\\fly.exe", "-kc3"},
                                                  "C:\\Kovra"},
                                         WineCase{"UpperCaseOnDisk",
                                                  64,
                                                  "console",
                                                  "KOVRA",
                                                  "FLY.EXE",
                                                  " -kc3",
                                                  "C:\\kovra",
                                                  "\"C:\\KOVRA\\FLY.EXE\" -kc3",
                                                  {"C:\\KOVRA\\FLY.EXE", "-kc3"},
                                                  "C:\\KOVRA"},
                                         WineCase{"QuotedWordsStayWhole",
                                                  64,
                                                  "gui",
                                                  "kovra",
                                                  "fly.exe",
                                                  "\"two words\" -x",
                                                  "C:\\Kovra",
                                                  "\"C:\\kovra\\fly.exe\" \"two words\" -x",
                                                  {"C:\\kovra\\fly.exe", "two words", "-x"},
                                                  "C:\\kovra"}),
                         [](const testing::TestParamInfo<WineCase>& info) {
                             return std::string(info.param.name);
                         });

// Kept as its own instantiation, so the cases that need wine32 can be filtered by prefix; without
// wine32 each one skips itself.
INSTANTIATE_TEST_SUITE_P(WineProbes32, WineCommandLineTest,
                         testing::Values(WineCase{"JetpackConsole32",
                                                  32,
                                                  "console",
                                                  "Kovra",
                                                  "fly.exe",
                                                  "-pJETPACK -kc3",
                                                  "C:\\Kovra",
                                                  "\"C:\\Kovra\\fly.exe\" -pJETPACK -kc3",
                                                  {"C:\\Kovra\\fly.exe", "-pJETPACK", "-kc3"},
                                                  "C:\\Kovra"},
                                         WineCase{"KovrajetGui32",
                                                  32,
                                                  "gui",
                                                  "kovra",
                                                  "fly.exe",
                                                  " -kc3",
                                                  "C:\\Kovra",
                                                  "\"C:\\kovra\\fly.exe\" -kc3",
                                                  {"C:\\kovra\\fly.exe", "-kc3"},
                                                  "C:\\kovra"}),
                         [](const testing::TestParamInfo<WineCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WineLaunchTest, AThirtyTwoBitProgramIsRefusedWithoutWine32) {
    // Comes first because an empty list would make WineRuns32Bit false and pass for a wine without
    // 32-bit support.
    ASSERT_FALSE(shell::WineArchitectures(shell::FindOnPath("wine")).empty())
        << "the wine installed here has an unknown layout";
    if (WineRuns32Bit()) {
        GTEST_SKIP() << "this wine has 32-bit support (wine32 is installed): the case of a 32-bit program "
                        "refused by a wine without it could not run here";
    }
    for (const char* kind : {"console", "gui"}) {
        // Install can't overwrite the fly.exe of the previous round.
        std::filesystem::remove_all(drive_ + "/Kovra");
        Install(Probe(32, kind), "Kovra");
        const shell::LaunchResult result = Start("fly.exe", "-pJETPACK -kc3", "C:\\Kovra");
        EXPECT_EQ(result.failure, LaunchFailure::WrongArchitecture) << kind << ": " << result.reason;
        EXPECT_NE(result.reason.find("It is a 32-bit x86 Windows program, and the wine installed here runs "
                                     "only 64-bit x86 ones"),
                  std::string::npos)
            << result.reason;
        EXPECT_NE(result.reason.find("apt install wine32:i386"), std::string::npos);
        // A pid of -1 means the refusal came before any process was created.
        EXPECT_EQ(result.pid, -1) << "it was started all the same";
    }
}

// The commands of the box's last paragraph, one a line.
std::vector<std::string> CommandsOf(const std::string& reason) {
    // Splits at the last blank line: "Why.\n\na\nb" gives a and b. Text without a blank line gives
    // an empty list, which the caller must check.
    const size_t paragraph = reason.rfind("\n\n");
    std::vector<std::string> commands;
    std::istringstream lines(paragraph == std::string::npos ? "" : reason.substr(paragraph + 2));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) commands.push_back(line);
    return commands;
}

// The prefix of this run, made in the first half by the wine the machine had then: when that was
// 64-bit only and wine32 has come since, it is a prefix made before wine32.
TEST_F(WineLaunchTest, APrefixMadeBeforeWine32IsMendedAsTheBoxSays) {
    if (!WineRuns32Bit()) GTEST_SKIP() << kNeedsWine32;
    const std::string syswow64 = prefix_ + "/drive_c/windows/syswow64";
    // is_empty throws on a missing path, so existence is tested first. A filled syswow64, where a
    // 64-bit prefix keeps its 32-bit system files, means there is nothing to mend.
    if (std::filesystem::exists(syswow64) && !std::filesystem::is_empty(syswow64)) {
        GTEST_SKIP() << "the prefix of this run was made with wine32 already installed: the case of a prefix "
                        "made before wine32 could not run here";
    }
    Install(Probe(64, "console"), "Kovra");
    const shell::LaunchResult refused = Start("fly.exe", "-pJETPACK -kc3", "C:\\Kovra");
    // The program here is 64-bit, so the refusal is about the prefix and not about the program's
    // architecture.
    ASSERT_EQ(refused.failure, LaunchFailure::PrefixWithout32Bit) << refused.reason;
    EXPECT_EQ(refused.pid, -1) << "it was started all the same";
    EXPECT_NE(refused.reason.find(prefix_), std::string::npos) << refused.reason;
    const std::vector<std::string> commands = CommandsOf(refused.reason);
    ASSERT_FALSE(commands.empty()) << refused.reason;
    for (const std::string& command : commands) {
        std::cout << "as the box says: " << command << std::endl;
        // Runs the commands through the shell exactly as shown and in order; the first that fails
        // ends the test, as later ones may build on it.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }
    EXPECT_FALSE(std::filesystem::is_empty(syswow64)) << "the 32-bit system folder is still empty";
    // The prefix has to be mended in place: what was installed in drive_c before the commands must
    // survive them.
    EXPECT_TRUE(std::filesystem::exists(drive_ + "/Kovra/fly.exe")) << "the simulator's folder was lost";
    // Both kinds must start afterwards, so mending for 32-bit programs may not cost the 64-bit
    // ones.
    for (int bits : {64, 32}) {
        std::filesystem::remove_all(drive_ + "/Kovra");
        Install(Probe(bits, "console"), "Kovra");
        const shell::LaunchResult result = Start("fly.exe", "-pJETPACK -kc3", "C:\\Kovra");
        ASSERT_TRUE(result.started) << bits << ": " << result.reason;
        EXPECT_EQ(AwaitRecord().bits, bits);
        // Without this the next round would find the old record at once and read the previous
        // program's bits.
        std::filesystem::remove(record_);
    }
}

// Starts that wine refuses, whichever way it is installed: it ends at once, and what it wrote, on
// either stream, is the reason.
struct RefusalCase {
    const char* name;
    // Set on top of the fixture's variables, for this case alone.
    std::vector<std::pair<std::string, std::string>> env;
    size_t cutTo;  // the probe cut short to this many bytes; 0 for the whole of it
    // Text that must appear somewhere in the reported reason.
    std::string wrote;
};

class WineRefusalTest : public WineLaunchTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(WineRefusalTest, AnEarlyEndOfWineIsReportedWithItsLines) {
    const RefusalCase& c = GetParam();
    Install(Probe(64, "console"), "Kovra");
    if (c.cutTo != 0) std::filesystem::resize_file(drive_ + "/Kovra/fly.exe", c.cutTo);
    // Holds the settings until the test body ends, so they are still in force when Start launches
    // wine.
    std::vector<std::unique_ptr<shelltest::ScopedEnv>> env;
    for (const auto& [name, value] : c.env)
        env.push_back(std::make_unique<shelltest::ScopedEnv>(name, value));

    const shell::LaunchResult result = Start("fly.exe", "-pJETPACK -kc3", "C:\\Kovra");
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.failure, LaunchFailure::NotRunByWine);
    // Ties the exit code and the blank line to the start of wine's own output, so the reason must
    // quote wine and not merely report a failure.
    EXPECT_NE(result.reason.find("Wine ended without running it: its exit code was 1. Wine wrote:\n\n"),
              std::string::npos)
        << result.reason;
    EXPECT_NE(result.reason.find(c.wrote), std::string::npos) << result.reason;
    EXPECT_EQ(result.reason.find("wine32"), std::string::npos) << "the wrapper's hint is not the reason";
    EXPECT_FALSE(std::filesystem::exists(record_)) << "the probe ran";
}

// The first case leaves the program whole and makes wine reject the prefix. The second sets no
// variable and cuts the file to 200 bytes, so it can still be found on disk but not run.
INSTANTIATE_TEST_SUITE_P(
    WinePrefixes, WineRefusalTest,
    testing::Values(
        RefusalCase{"NotTheArchitectureAskedFor", {{"WINEARCH", "win32"}}, 0, "WINEARCH set to win32 but"},
        // Wine's start program says so on standard output.
        RefusalCase{"ACutShortProgram", {}, 200, "ShellExecuteEx failed: File not found."}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A forked child plays the front end: it launches, judges the start, sends the simulator's pid
// through a pipe and exits. The parent then checks that the simulator is still running without it.
TEST_F(WineLaunchTest, TheGuiProgramOutlivesTheFrontEnd) {
    Install(Probe(64, "gui"), "Kovra");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t frontEnd = fork();
    ASSERT_GE(frontEnd, 0);
    if (frontEnd == 0) {
        // Calls Launch directly, as a pid that Start adds to started_ in the child would never
        // reach the parent's copy.
        shell::LaunchResult result = shell::Launch(nullptr, "fly.exe", "-pJETPACK -kc3", "C:\\Kovra");
        // JudgeStart is reached only after a successful launch; true from it means the start
        // failed.
        const bool failed = !result.started || shell::JudgeStart(result, 30000);
        (void)!write(report[1], &result.pid, sizeof result.pid);
        // _exit skips the destructors and gtest's own ending, so the child can't tidy away things
        // the parent still uses.
        _exit(failed ? 1 : 0);
    }
    // With the parent's write end closed, read returns 0 if the child dies before writing, instead
    // of blocking forever.
    close(report[1]);
    pid_t simulator = -1;
    ASSERT_EQ(read(report[0], &simulator, sizeof simulator), static_cast<ssize_t>(sizeof simulator));
    close(report[0]);
    // Listed before the remaining checks, so TearDown kills the simulator even if one of them ends
    // the test.
    if (simulator > 0) started_.push_back(simulator);
    int status = 0;
    // Once this returns, the front end has ended, which the checks below rely on.
    ASSERT_EQ(waitpid(frontEnd, &status, 0), frontEnd);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start was judged a failure";

    EXPECT_EQ(AwaitRecord().args, (std::vector<std::string>{"C:\\Kovra\\fly.exe", "-pJETPACK", "-kc3"}));
    EXPECT_TRUE(IsAlive(simulator)) << "the simulator ended with the front end";
}

}  // namespace
