// A print and then a launch in the same run, as a player does: print a cockpit diagram, then fly.
// The print library sets SIGPIPE to ignored in the front end; the simulator must not inherit that.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "forms/Unit5.h"
#include "shell/FmxUtils.h"
#include "tests/unit/ModelTestSupport.h"
#include "tests/unit/PrintTestSupport.h"
#include "tests/unit/ShellTestSupport.h"

#ifndef KOVRA_LAUNCH_PROBE
#define KOVRA_LAUNCH_PROBE ""
#endif

namespace {

using namespace print_test;

// One "key hex" line of the launch probe's record, decoded; empty when missing.
std::string RecordValue(const std::string& path, const std::string& key) {
    // The record is reread from its start for each key, and the first line whose name matches
    // wins.
    std::ifstream in(path);
    std::string name;
    std::string hex;
    while (in >> name) {
        hex.clear();
        // A key may have no value. Without these peeks, `>>` would skip the line break and take
        // the next line's key as this one's hex.
        if (in.peek() == ' ') in.get();
        if (in.peek() != '\n') in >> hex;
        if (name != key) continue;
        std::string text;
        // Two digits make one byte, so "4142" becomes "AB"; a lone last digit is dropped.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return text;
    }
    return "";
}

TEST(PrintThenFly, TheSimulatorStartsWithDefaultSignalsAfterAPrint) {
    ASSERT_TRUE(UsePrintService());
    ASSERT_TRUE(std::filesystem::exists(KOVRA_LAUNCH_PROBE));
    const char* queue = "kovra_print_then_fly";
    const std::string output = Env("KOVRA_CUPS_OUT") + "/" + queue + ".pdf";
    ASSERT_EQ(
        Shell("lpadmin -p " + std::string(queue) + " -E -v file://" + output + " -P " + Env("KOVRA_CUPS_PPD"))
            .status,
        0);
    // The queue becomes the default before the button is clicked, since the click names no
    // printer.
    ASSERT_EQ(Shell(std::string("lpadmin -d ") + queue).status, 0);

    RecordingHost host;
    TForm5 five;
    const QPoint middle = five.FindControl("SpeedButton1")->BoundsRect().center();
    Press(&five, middle);
    Release(&five, middle);
    // The launch must come after a finished print, or the front end's signal settings might not
    // have changed yet.
    AwaitProgramPrint();
    ASSERT_TRUE(host.errors.empty()) << host.errors.front();

    shelltest::TempFolder root;
    shelltest::MakeFolder(root / "prefix/drive_c/Kovra");
    // The probe stands in the Wine prefix under the simulator's name, so launching fly.exe from
    // C:\Kovra runs the probe, which records the state it was started in.
    std::filesystem::create_symlink(KOVRA_LAUNCH_PROBE, root / "prefix/drive_c/Kovra/fly.exe");
    shelltest::ScopedEnv prefix("WINEPREFIX", root / "prefix");
    shelltest::ScopedEnv record("KOVRA_PROBE_RECORD", root / "record");
    LaunchFile("fly.exe", "-pJETPACK -kc3", "C:\\Kovra", SW_SHOW);

    // Waits at most 1000 times 10 ms, about ten seconds, for the started process to create its
    // record.
    for (int i = 0; i < 1000 && !std::filesystem::exists(root / "record"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(root / "record")) << "the simulator did not start";
    // The masks are hexadecimal with one bit per signal. SIGPIPE is signal 13, so an inherited
    // ignore would show as 0000000000001000 in SigIgn.
    EXPECT_EQ(RecordValue(root / "record", "signals"),
              "SigBlk:\t0000000000000000;SigIgn:\t0000000000000000;SigCgt:\t0000000000000000;");
    const std::string pid = RecordValue(root / "record", "pid");
    // An absent pid reads as empty, which std::stoi would reject with an exception.
    if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
}

}  // namespace
