#pragma once
// Which of Qt's platforms the program runs on, chosen before Qt starts: Qt
// ends the process with an abort when its platform finds no display.

#include <optional>
#include <string>

struct DisplayEnvironment {
    std::optional<std::string> qtPlatform;      // QT_QPA_PLATFORM
    std::optional<std::string> x11Display;      // DISPLAY
    std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
    bool x11Answers = false;                    // an X server accepts a connection
    bool waylandAnswers = false;                // a Wayland compositor accepts a connection
};

struct DisplayChoice {
    std::string platform;  // for QT_QPA_PLATFORM; empty: the user's own choice stands
    std::string error;     // why the program cannot start; empty when it can
};

// The user's QT_QPA_PLATFORM stands when its display answers. Otherwise X11
// (Xwayland on a Wayland session) comes first: there the program places its
// windows exactly and re-shows them where they were left; a Wayland
// compositor places windows itself. Without either, an error naming the
// display that was tried.
DisplayChoice ChooseDisplay(const DisplayEnvironment& environment);

// The environment of this process, with its displays tried.
DisplayEnvironment CurrentDisplayEnvironment();

// Sets QT_QPA_PLATFORM as chosen; returns the error when there is no display.
std::optional<std::string> PrepareDisplay();
// Once Qt has started: takes back a QT_QPA_PLATFORM that the program set
// itself, so that programs it starts choose for themselves.
void ForgetChosenPlatform();
