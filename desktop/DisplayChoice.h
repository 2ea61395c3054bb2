#pragma once
// Which of Qt's platforms the program runs on, chosen before Qt starts: Qt
// ends the process with an abort when its platform finds no display.

#include <optional>
#include <string>
#include <vector>

#include "desktop/Rules.h"

using desktop::DesignWindow;

// One output of a Wayland compositor: its current mode in pixels and its scale.
struct WaylandOutput {
    int width = 0;
    int height = 0;
    int scale = 1;
};

struct DisplayEnvironment {
    std::optional<std::string> qtPlatform;      // QT_QPA_PLATFORM
    std::optional<std::string> x11Display;      // DISPLAY
    std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
    bool x11Answers = false;                    // an X server accepts a connection
    bool waylandAnswers = false;                // a Wayland compositor accepts a connection
    bool scaleChosen = false;  // the user set Qt's scale or turned it off (QT_SCALE_FACTOR ...)
    bool x11Dpi = false;       // the X server's resources hold Xft.dpi, the X desktops' scale
    int x11DpiValue = 0;       // its value; 0 where not told
    int x11Width = 0;          // the X screen in pixels
    int x11Height = 0;
    int x11WorkWidth = 0;  // the window manager's work area (_NET_WORKAREA) in pixels; 0 where not told
    int x11WorkHeight = 0;
    std::vector<WaylandOutput> waylandOutputs;  // read only for X beside a Wayland compositor
};

struct DisplayChoice {
    std::string platform;     // for QT_QPA_PLATFORM; empty: the user's own choice stands
    std::string error;        // why the program cannot start; empty when it can
    std::string screenScale;  // for QT_SCREEN_SCALE_FACTORS; empty: Qt finds the scale itself
};

// The user's QT_QPA_PLATFORM stands when its display answers. Otherwise X11
// (Xwayland on a Wayland session) comes first: there the program places its
// windows exactly and re-shows them where they were left; a Wayland
// compositor places windows itself. Without either, an error naming the
// display that was tried.
// On X beside a Wayland compositor whose one output is scaled but shows X
// pixels one to one (weston does; the X screen is then the output's size in
// pixels), with no scale told to X or chosen by the user: the output's scale.
// On X with the desktop's scale (Xft.dpi) and none chosen by the user, where that scale would make a
// window of `windows` (their design sizes) larger than the work area, frame included: the largest
// factor at which every one fits, never below 1.
DisplayChoice ChooseDisplay(const DisplayEnvironment& environment,
                            const std::vector<DesignWindow>& windows = {});

// The environment of this process, with its displays tried.
DisplayEnvironment CurrentDisplayEnvironment();

// Sets QT_QPA_PLATFORM and QT_SCREEN_SCALE_FACTORS as chosen; returns the
// error when there is no display.
std::optional<std::string> PrepareDisplay(const std::vector<DesignWindow>& windows = {});
// Once Qt has started: takes back what PrepareDisplay set, so that programs
// it starts choose for themselves.
void ForgetChosenPlatform();
