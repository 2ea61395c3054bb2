// The rules the windows follow on a desktop: which display the program runs
// on, which window takes the keyboard when one closes, and what the window
// manager may do with each kind of window.
#include <gtest/gtest.h>

#include "desktop/DisplayChoice.h"
#include "desktop/Rules.h"

namespace {

using desktop::TopmostOf;

// An empty platform with no error means the user's own choice is left as it is. A set platform
// counts only if its display answers: the user's xcb on ':3' ends in an error although a Wayland
// compositor answers.
TEST(DisplayChoice, TheUsersPlatformStandsWhenItsDisplayAnswersAndX11ComesFirstOtherwise) {
    struct Case {
        const char* what;
        // Rows fill this in order: the user's platform, the X display, the Wayland display, then
        // whether the X server and the compositor answer. A display can be named and still not
        // answer, as ':1' does in the row where Xwayland is gone.
        DisplayEnvironment env;
        std::string platform;
        std::string error;
    };
    // An error names the display that was tried: an unset X display reads '(unset)', while the
    // user's wayland with no display named reads 'wayland-0'.
    const std::vector<Case> cases = {
        {"X11 session", {{}, ":0", {}, true, false}, "xcb", ""},
        {"Wayland session with Xwayland", {{}, ":1", "wayland-0", true, true}, "xcb", ""},
        {"Wayland session without Xwayland", {{}, {}, "wayland-0", false, true}, "wayland", ""},
        {"Xwayland gone, compositor there", {{}, ":1", "wayland-0", false, true}, "wayland", ""},
        {"user's wayland", {"wayland", ":1", "wayland-0", true, true}, "", ""},
        {"user's xcb", {"xcb", ":0", {}, true, false}, "", ""},
        {"user's offscreen", {"offscreen", {}, {}, false, false}, "", ""},
        {"X server gone", {{}, ":7", {}, false, false}, "", "cannot open the X display ':7'"},
        {"nothing set", {{}, {}, {}, false, false}, "", "cannot open the X display (unset)"},
        {"user's xcb, no server",
         {"xcb", ":3", "wayland-0", false, true},
         "",
         "cannot open the X display ':3'"},
        {"compositor gone",
         {{}, {}, "wayland-5", false, false},
         "",
         "cannot connect to the Wayland display 'wayland-5'"},
        {"user's wayland, none",
         {"wayland", ":0", {}, true, false},
         "",
         "cannot connect to the Wayland display 'wayland-0'"},
    };
    for (const Case& c : cases) {
        const DisplayChoice choice = ChooseDisplay(c.env);
        EXPECT_EQ(choice.platform, c.platform) << c.what;
        EXPECT_EQ(choice.error, c.error) << c.what;
    }
}

// A scale comes out only if the X screen has exactly the pixels of a single output whose scale is
// above 1. 2560 x 1600 on both sides at 2 gives "2"; a 5120 x 4096 output seen as 2560 x 2048
// gives nothing, as enlarging there would scale twice.
TEST(DisplayChoice, XBesideAWaylandCompositorTakesTheOutputsScaleOnlyWhereXPixelsAreTheOutputsOwn) {
    // Xwayland of a compositor that shows X pixels one to one on its scaled output.
    auto xwayland = [](WaylandOutput output, int xWidth, int xHeight) {
        DisplayEnvironment env{{}, ":1", "wayland-0", true, true};
        env.x11Width = xWidth;
        env.x11Height = xHeight;
        env.waylandOutputs = {output};
        return env;
    };
    struct Case {
        const char* what;
        DisplayEnvironment env;
        std::string scale;
    };
    std::vector<Case> cases = {
        {"one to one at 2", xwayland({2560, 1600, 2}, 2560, 1600), "2"},
        {"one to one at 3", xwayland({3840, 2160, 3}, 3840, 2160), "3"},
        {"the compositor enlarges X windows itself", xwayland({5120, 4096, 2}, 2560, 2048), ""},
        {"an output at scale 1", xwayland({1920, 1080, 1}, 1920, 1080), ""},
        {"a rotated output", xwayland({1600, 2560, 2}, 2560, 1600), ""},
    };
    // This and the next cases start from the one-to-one row that yields "2" and change one
    // circumstance, so an empty scale can only come from that change.
    Case dpi{"the desktop told X its scale", xwayland({2560, 1600, 2}, 2560, 1600), ""};
    dpi.env.x11Dpi = true;
    Case chosen{"the user chose a scale", xwayland({2560, 1600, 2}, 2560, 1600), ""};
    chosen.env.scaleChosen = true;
    // The X screen spans both outputs side by side, 2 x 2560 = 5120 wide, so it matches neither of
    // them.
    Case twoOutputs{"two outputs", xwayland({2560, 1600, 2}, 5120, 1600), ""};
    twoOutputs.env.waylandOutputs.push_back({2560, 1600, 2});
    Case usersXcb{"the user's xcb, one to one", xwayland({2560, 1600, 2}, 2560, 1600), "2"};
    usersXcb.env.qtPlatform = "xcb";
    Case usersWayland{"the user's wayland: the compositor's scale anyway",
                      xwayland({2560, 1600, 2}, 2560, 1600), ""};
    usersWayland.env.qtPlatform = "wayland";
    Case plainX{"an X session", {{}, ":0", {}, true, false}, ""};
    plainX.env.x11Width = 2560;
    plainX.env.x11Height = 1600;
    // The list takes copies, so every change to a case has to be made before this line.
    cases.insert(cases.end(), {dpi, chosen, twoOutputs, usersXcb, usersWayland, plainX});
    for (const Case& c : cases) {
        const DisplayChoice choice = ChooseDisplay(c.env);
        EXPECT_EQ(choice.screenScale, c.scale) << c.what;
        EXPECT_EQ(choice.error, "") << c.what;
    }
}

// The stacking runs from bottom to top and the activations from oldest to newest, so in both the
// candidate nearest the end wins. In the first row the activations alone would give 6; the
// stacking gives 4.
TEST(TopmostWindow, TheDesktopsStackingDecidesThenTheLastActivation) {
    struct Case {
        const char* what;
        std::vector<WId> candidates, stacking, recent;
        std::optional<WId> top;
    };
    const std::vector<Case> cases = {
        {"highest in the stacking", {1, 4, 6}, {1, 6, 9, 4, 2}, {4, 6}, 4},
        {"windows above that are not candidates do not count", {1, 6}, {6, 1, 5}, {}, 1},
        {"no stacking list: the last active", {1, 4, 6}, {}, {6, 4, 2}, 4},
        {"none listed anywhere: the last candidate", {1, 4}, {7}, {8}, 4},
        {"no candidate", {}, {1, 2}, {2}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TopmostOf(c.candidates, c.stacking, c.recent), c.top) << c.what;
}

TEST(WindowMotifHints, TheMainWindowCannotMoveDialogsMoveButNeverResize) {
    using H = desktop::MotifHints;
    // The three styles differ only in frame and closability, so a differing hint comes from one of
    // those two.
    const desktop::WindowStyle main{.framed = false, .closable = true, .centred = true};
    const desktop::WindowStyle dialog{.framed = true, .closable = true, .centred = true};
    const desktop::WindowStyle noMenu{.framed = true, .closable = false, .centred = true};
    struct Case {
        const char* what;
        desktop::WindowStyle style;
        bool mappingScreenSized;
        desktop::MotifHints hints;
    };
    // Losing closability takes away both the close function and the menu decoration. A
    // screen-sized mapping adds the maximize function to the framed dialog but leaves the unframed
    // main window's hints unchanged.
    const std::vector<Case> cases = {
        {"main window", main, false, {H::kFunctionClose | H::kFunctionMinimize, 0}},
        {"main window as large as the screen", main, true, {H::kFunctionClose | H::kFunctionMinimize, 0}},
        {"dialog with its menu",
         dialog,
         false,
         {H::kFunctionMove | H::kFunctionClose, H::kDecorBorder | H::kDecorTitle | H::kDecorMenu}},
        {"dialog without its menu", noMenu, false, {H::kFunctionMove, H::kDecorBorder | H::kDecorTitle}},
        {"dialog mapped as large as the screen",
         dialog,
         true,
         {H::kFunctionMove | H::kFunctionClose | H::kFunctionMaximize,
          H::kDecorBorder | H::kDecorTitle | H::kDecorMenu}},
    };
    for (const Case& c : cases) {
        const desktop::MotifHints hints = desktop::WindowMotifHints(c.style, c.mappingScreenSized);
        EXPECT_EQ(hints.functions, c.hints.functions) << c.what;
        EXPECT_EQ(hints.decorations, c.hints.decorations) << c.what;
        // Checked apart from the table, so that a row edited to expect resizing would still fail.
        EXPECT_FALSE(hints.functions & H::kFunctionResize) << c.what << ": never resized";
    }
}

// The six windows' design sizes: the main menu without a frame, the others framed.
const std::vector<desktop::DesignWindow> kWindows = {
    {{1024, 753}, false}, {{1024, 753}, true}, {{1024, 753}, true},
    {{1024, 749}, true},  {{1024, 753}, true}, {{1024, 753}, true},
};

TEST(FittingFactor, TheLargestFactorAtWhichEveryWindowFitsNeverBelowOne) {
    // What a frame adds to a client area in total: nothing in width, 45 pixels in height. Only
    // framed windows bear it.
    const QSize frame(0, 45);
    struct Case {
        const char* what;
        double wanted;
        QSize work;
        double factor;
    };
    // Sizes are rounded to whole pixels before they are compared: at 1300 wide, 1024 x 1.27 =
    // 1300.48 rounds to 1300 and fits, although 1300 / 1024 is just under 1.27.
    const std::vector<Case> cases = {
        {"96 dpi stays as it is", 1.0, {1024, 768}, 1.0},
        {"1366 x 768 at 125 %: nothing larger fits", 1.25, {1366, 768}, 1.0},
        {"1366 x 768 at 200 %", 2.0, {1366, 768}, 1.0},
        {"1920 x 1080 at 125 % fits", 1.25, {1920, 1080}, 1.25},
        {"1920 x 1080 at 150 %: the framed windows' height decides", 1.5, {1920, 1080}, 1.37},
        {"1920 x 1080 at 200 %", 2.0, {1920, 1080}, 1.37},
        {"a top panel takes 27 pixels of 1920 x 1080", 1.5, {1920, 1053}, 1.33},
        {"2560 x 1600 at 200 % fits", 2.0, {2560, 1600}, 2.0},
        {"the width decides on a narrow screen", 1.5, {1300, 1600}, 1.27},
        {"1280 x 1024 at 125 %: the client areas fill the width", 1.25, {1280, 1024}, 1.25},
    };
    for (const Case& c : cases) {
        const double factor = desktop::FittingFactor(c.wanted, c.work, kWindows, frame);
        EXPECT_DOUBLE_EQ(factor, c.factor) << c.what;
        // At factor 1 the windows may still not fit, since 753 + 45 = 798 exceeds a height of 768,
        // so the fit is checked only above it.
        if (factor > 1.0) {
            // 753 and 1024 are the largest height and width in kWindows; change them together with
            // that list.
            EXPECT_LE(qRound(753 * factor) + frame.height(), c.work.height()) << c.what;
            EXPECT_LE(qRound(1024 * factor) + frame.width(), c.work.width()) << c.what;
        }
    }
}

// One environment is carried through all the steps, so each expectation also depends on the values
// set before it; keep the order.
TEST(DisplayChoice, TheDesktopsScaleIsLoweredOnlyWhereAWindowWouldNotFit) {
    DisplayEnvironment env;
    env.x11Display = ":0";
    env.x11Answers = true;
    env.x11Width = 1366;
    env.x11Height = 768;
    env.x11Dpi = true;
    // 120 dpi over the usual 96 is the 125 % of the first two steps; 144 further down is 150 %.
    env.x11DpiValue = 120;
    // "1.00" is an explicit scale that overrides the desktop's 125 %, whereas an empty string
    // leaves the desktop's scale in force.
    EXPECT_EQ(ChooseDisplay(env, kWindows).screenScale, "1.00") << "1366 x 768 at 125 %";
    env.x11Width = 1920;
    env.x11Height = 1080;
    EXPECT_EQ(ChooseDisplay(env, kWindows).screenScale, "") << "1920 x 1080 at 125 %: fits as it is";
    env.x11DpiValue = 144;
    EXPECT_EQ(ChooseDisplay(env, kWindows).screenScale, "1.37") << "1920 x 1080 at 150 %";
    // Until here no work area is set and the whole screen counts. The panel's 27 pixels bring the
    // factor from 1.37 to 1.33, as in the FittingFactor rows.
    env.x11WorkWidth = 1920;
    env.x11WorkHeight = 1053;
    EXPECT_EQ(ChooseDisplay(env, kWindows).screenScale, "1.33") << "with a top panel";
    // The same screen and dpi gave "1.33" one step earlier, so only the user's choice can empty
    // the result.
    env.scaleChosen = true;
    EXPECT_EQ(ChooseDisplay(env, kWindows).screenScale, "") << "the user's own scale stands";
}

}  // namespace
