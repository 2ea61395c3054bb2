/*
 * Probes the X11 and Wayland displays and settles QT_QPA_PLATFORM from the answers. The
 * environment is read and the displays tried first; the choice then rests on that record alone,
 * without further input. PrepareDisplay must run before Qt reads the variable, and
 * ForgetChosenPlatform after it. A file-wide flag links the two, so that only a value set here is
 * removed.
 */
#include "ui/DisplayChoice.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

bool platformSetHere = false;

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string Named(const std::optional<std::string>& display) {
    return display ? "'" + *display + "'" : "(unset)";
}

std::string NoX11(const DisplayEnvironment& env) {
    return "cannot open the X display " + Named(env.x11Display);
}

std::string NoWayland(const DisplayEnvironment& env) {
    return "cannot connect to the Wayland display " + Named(env.waylandDisplay.value_or("wayland-0"));
}

bool X11Answers(const std::optional<std::string>& display) {
    if (!display) return false;
    // xcb_connect returns an object even on failure, so the error is asked of it and it is
    // disconnected either way.
    xcb_connection_t* connection = xcb_connect(display->c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool WaylandAnswers(const std::optional<std::string>& display) {
    std::string path = display.value_or("wayland-0");
    // A relative name is a socket in the runtime folder: /run/user/1000 and wayland-0 give
    // /run/user/1000/wayland-0.
    if (path.front() != '/') {
        const auto runtime = Env("XDG_RUNTIME_DIR");
        if (!runtime) return false;
        path = *runtime + "/" + path;
    }
    sockaddr_un address{};
    // Keeps one byte for the ending zero, which the zeroed address supplies; a longer path would
    // overrun sun_path.
    if (path.size() >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return answers;
}

}  // namespace

DisplayChoice ChooseDisplay(const DisplayEnvironment& env) {
    if (env.qtPlatform) {
        const std::string& chosen = *env.qtPlatform;
        if (StartsWith(chosen, "xcb") && !env.x11Answers) return {{}, NoX11(env)};
        if (StartsWith(chosen, "wayland") && !env.waylandAnswers) return {{}, NoWayland(env)};
        // Any other platform, such as offscreen, is accepted without a probe.
        return {};
    }
    if (env.x11Answers) return {"xcb", {}};
    if (env.waylandAnswers) return {"wayland", {}};
    // Wayland is named only when it alone is set; with neither set, the message says X display
    // (unset).
    return {{}, env.waylandDisplay && !env.x11Display ? NoWayland(env) : NoX11(env)};
}

DisplayEnvironment CurrentDisplayEnvironment() {
    DisplayEnvironment env;
    env.qtPlatform = Env("QT_QPA_PLATFORM");
    env.x11Display = Env("DISPLAY");
    env.waylandDisplay = Env("WAYLAND_DISPLAY");
    const bool needsX11 = !env.qtPlatform || StartsWith(*env.qtPlatform, "xcb");
    const bool needsWayland = !env.qtPlatform || StartsWith(*env.qtPlatform, "wayland");
    if (needsX11) env.x11Answers = X11Answers(env.x11Display);
    // With wayland requested, X11 was not tried and x11Answers is still false, so this probe runs.
    if (needsWayland && !env.x11Answers) env.waylandAnswers = WaylandAnswers(env.waylandDisplay);
    return env;
}

std::optional<std::string> PrepareDisplay() {
    const DisplayChoice choice = ChooseDisplay(CurrentDisplayEnvironment());
    if (!choice.error.empty()) return choice.error;
    if (!choice.platform.empty()) {
        // Overwriting matters when the variable exists but is empty: Env reported it as unset.
        setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
        platformSetHere = true;
    }
    return std::nullopt;
}

void ForgetChosenPlatform() {
    if (std::exchange(platformSetHere, false)) unsetenv("QT_QPA_PLATFORM");
}
