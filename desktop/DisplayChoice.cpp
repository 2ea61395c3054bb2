/*
 * Tries the displays named by the environment with real connections, picks a Qt platform and a
 * screen scale from what answered, and hands both to Qt through environment variables.
 * PrepareDisplay drives it: CurrentDisplayEnvironment gathers the facts, ChooseDisplay decides
 * from those facts alone, and the result is exported. Two flags and a held X connection, shared at
 * file level, carry what must be undone to ForgetChosenPlatform. PrepareDisplay therefore has to
 * run before Qt reads its variables, and ForgetChosenPlatform once Qt has its own connection.
 */
#include "desktop/DisplayChoice.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QSize>
#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string_view>
#include <utility>

namespace {

// These two flags record what PrepareDisplay wrote, so that ForgetChosenPlatform removes those
// values and leaves a setting of the user's alone.
bool platformSetHere = false;
bool scaleSetHere = false;

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// A variable set to nothing counts as unset, so a string returned from here has at least one
// character; WaylandAnswers relies on that.
std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string Named(const std::optional<std::string>& display) {
    return display ? "'" + *display + "'" : "(unset)";
}

std::string NoX11(const DisplayEnvironment& env) {
    return "cannot open the X display " + Named(env.x11Display);
}

// "wayland-0" is libwayland's own default name, and the one WaylandAnswers tries when the variable
// is unset.
std::string NoWayland(const DisplayEnvironment& env) {
    return "cannot connect to the Wayland display " + Named(env.waylandDisplay.value_or("wayland-0"));
}

// The X screen's size, and whether its resources tell Xft.dpi; nothing when no X server answers.
struct X11Screen {
    int width = 0;
    int height = 0;
    // True also for an entry without a usable number; dpiValue is then 0, which stops both
    // XwaylandScale and FittingScale.
    bool dpi = false;
    int dpiValue = 0;
    int workWidth = 0;
    int workHeight = 0;
};

// Xft.dpi from the X server's resources; 0 where they do not hold it (-1: they hold it, unreadable).
int ResourcesDpi(const std::string& resources) {
    // The name counts only at the start of a line, so a longer resource name that ends in
    // "Xft.dpi:" is not taken for it.
    std::size_t at = StartsWith(resources, "Xft.dpi:") ? 0 : resources.find("\nXft.dpi:");
    if (at == std::string::npos) return 0;
    at = resources.find(':', at) + 1;
    // atof skips blanks after the colon and gives 0 for text that is no number, which ends as -1.
    // A value of 143.6 becomes 144.
    const double dpi = std::atof(resources.c_str() + at);
    return dpi > 0 ? int(dpi + 0.5) : -1;
}

// The resources and the work area, asked for together: one round trip after the atom's.
void ReadDesktop(xcb_connection_t* connection, xcb_window_t root, X11Screen& screen) {
    const char* workArea = "_NET_WORKAREA";
    // Asked with only-if-exists: where no client has made the atom, the reply is XCB_ATOM_NONE and
    // the work area stays 0.
    const auto atomAsked = xcb_intern_atom(connection, 1, uint16_t(std::strlen(workArea)), workArea);
    // Both requests are out before the first reply is awaited, which saves a round trip. The
    // length is in units of four bytes, so up to 256 KiB of resources are read.
    const auto resourcesAsked =
        xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, resourcesAsked, nullptr)) {
        // The property's bytes carry no terminating zero, hence the explicit length; the copy
        // outlives the reply freed below.
        const std::string resources(static_cast<const char*>(xcb_get_property_value(reply)),
                                    xcb_get_property_value_length(reply));
        free(reply);
        const int dpi = ResourcesDpi(resources);
        screen.dpi = dpi != 0;
        screen.dpiValue = std::max(dpi, 0);
    }
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomAsked, nullptr);
    if (!atom) return;
    const xcb_atom_t workAtom = atom->atom;
    free(atom);
    if (workAtom == XCB_ATOM_NONE) return;
    const auto areaAsked = xcb_get_property(connection, 0, root, workAtom, XCB_ATOM_CARDINAL, 0, 4);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, areaAsked, nullptr)) {
        // Four 32-bit values make 16 bytes: x, y, width and height of the first desktop's work
        // area. A property that is not set has format 0 and is passed over.
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 16) {
            const auto* area = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            screen.workWidth = int(area[2]);
            screen.workHeight = int(area[3]);
        }
        free(reply);
    }
}

// The connection that asked the X server, held until Qt has its own: an X server that resets when its
// last client leaves (Xvfb, a bare X started by xinit) refuses connections for a moment after that
// client's disconnect, and Qt's, coming right after, then fails with "could not connect to display".
xcb_connection_t* askingConnection = nullptr;

// Nothing means no connection; a result with sizes of 0 means the server answered but has no
// screen of the number asked for.
std::optional<X11Screen> X11Answers(const std::optional<std::string>& display, bool readDesktop) {
    if (!display) return std::nullopt;
    int number = 0;
    // xcb_connect returns an object even on failure, so the error is asked for separately and a
    // failed connection is still given to xcb_disconnect below. `number` receives the screen from
    // the name: ":0.1" gives 1.
    xcb_connection_t* connection = xcb_connect(display->c_str(), &number);
    std::optional<X11Screen> screen;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < number && roots.rem; ++i) xcb_screen_next(&roots);
        screen.emplace();
        if (roots.rem) {
            screen->width = roots.data->width_in_pixels;
            screen->height = roots.data->height_in_pixels;
            if (readDesktop) ReadDesktop(connection, roots.data->root, *screen);
        }
        // The first connection that works is kept for ForgetChosenPlatform to close; a later call,
        // while one is held, closes its own.
        if (!askingConnection) {
            askingConnection = connection;
            return screen;
        }
    }
    xcb_disconnect(connection);
    return screen;
}

// The compositor's outputs as wl_output tells them (version 2 has the scale).
class OutputReader {
public:
    explicit OutputReader(wl_display* display) : display_(display) {}
    ~OutputReader() {
        for (wl_output* output : proxies_) wl_output_destroy(output);
        if (registry_) wl_registry_destroy(registry_);
    }
    // Two round trips: the globals, then what each output tells. Bounded, so that a compositor that
    // does not answer cannot hold the start.
    std::vector<WaylandOutput> Read() {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        // The first trip runs Global, which binds the outputs; the second brings their Mode and
        // Scale events. If either fails, the half-filled entries are dropped.
        if (!RoundTrip() || !RoundTrip()) return {};
        return {outputs_.begin(), outputs_.end()};
    }

private:
    // Holds for each round trip, so the two in Read wait about a second at most.
    static constexpr std::chrono::milliseconds kBound{500};

    // A wl_display_roundtrip with a time limit: the compositor answers the sync after the requests
    // sent before it, so `done` means their events have been handled too.
    bool RoundTrip() {
        bool done = false;
        wl_callback* callback = wl_display_sync(display_);
        wl_callback_add_listener(callback, &kSyncListener, &done);
        const auto until = std::chrono::steady_clock::now() + kBound;
        // wl_display_prepare_read refuses while events are queued, so these are dispatched first.
        // Once it succeeds, it must be matched by wl_display_read_events or
        // wl_display_cancel_read, or other readers would wait on it.
        while (!done && std::chrono::steady_clock::now() < until) {
            while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
            wl_display_flush(display_);
            pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            // Clamped at 0 because poll takes a negative timeout as waiting without end.
            if (poll(&fd, 1, int(std::max<std::int64_t>(left.count(), 0))) <= 0) {
                wl_display_cancel_read(display_);
                break;
            }
            if (wl_display_read_events(display_) != 0 || wl_display_dispatch_pending(display_) < 0) break;
        }
        // Synced destroys the callback when it fires. One still waiting must go here, since its
        // listener points at the local `done`.
        if (!done) wl_callback_destroy(callback);
        return done;
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        // Outputs below version 2 send no scale and are left out. Binding at exactly 2 keeps the
        // events of later versions away, so their two handlers in kOutputListener can be null.
        if (std::strcmp(interface, wl_output_interface.name) != 0 || version < 2) return;
        auto* reader = static_cast<OutputReader*>(data);
        auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
        reader->proxies_.push_back(output);
        reader->outputs_.emplace_back();
        wl_output_add_listener(output, &kOutputListener, &reader->outputs_.back());
    }
    static void GlobalRemoved(void*, wl_registry*, uint32_t) {}
    static void Geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                         const char*, int32_t) {}
    static void Mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
        // An output may list several modes; only the current one gives its size.
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        auto* output = static_cast<WaylandOutput*>(data);
        output->width = width;
        output->height = height;
    }
    static void Done(void*, wl_output*) {}
    static void Scale(void* data, wl_output*, int32_t factor) {
        static_cast<WaylandOutput*>(data)->scale = factor;
    }
    static void Synced(void* data, wl_callback* callback, uint32_t) {
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(callback);
    }

    static constexpr wl_registry_listener kRegistryListener{Global, GlobalRemoved};
    static constexpr wl_output_listener kOutputListener{Geometry, Mode, Done, Scale, nullptr, nullptr};
    static constexpr wl_callback_listener kSyncListener{Synced};

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    std::vector<wl_output*> proxies_;
    std::list<WaylandOutput> outputs_;  // each output's listener holds its entry: they must not move
};

std::vector<WaylandOutput> WaylandOutputs(const std::optional<std::string>& display) {
    wl_display* connection = wl_display_connect(display ? display->c_str() : nullptr);
    if (!connection) return {};
    // The reader is a temporary, so its destructor frees the proxies at the end of this statement,
    // before the disconnect they must precede.
    std::vector<WaylandOutput> outputs = OutputReader(connection).Read();
    wl_display_disconnect(connection);
    return outputs;
}

// Being set is what counts, not the value: QT_ENABLE_HIGHDPI_SCALING=0 is a choice too.
bool ScaleChosen() {
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI"})
        if (Env(name)) return true;
    return false;
}

// One output of 3840x2160 at scale 2 beside an X screen of 3840x2160 gives "2"; with an X screen
// of 1920x1080 the sizes differ and the result is empty.
std::string XwaylandScale(const DisplayEnvironment& env) {
    if (env.scaleChosen || env.x11Dpi || env.waylandOutputs.size() != 1) return {};
    const WaylandOutput& output = env.waylandOutputs.front();
    if (output.scale <= 1 || output.width != env.x11Width || output.height != env.x11Height) return {};
    return std::to_string(output.scale);
}

// Connects to the compositor's socket and closes it again without speaking the protocol; an
// accepted connection is the whole test.
bool WaylandAnswers(const std::optional<std::string>& display) {
    std::string path = display.value_or("wayland-0");
    // An absolute path is used as it stands, any other name is looked up in XDG_RUNTIME_DIR, as
    // libwayland does.
    if (path.front() != '/') {
        const auto runtime = Env("XDG_RUNTIME_DIR");
        if (!runtime) return false;
        path = *runtime + "/" + path;
    }
    sockaddr_un address{};
    // A path as long as the field is refused too: the last byte stays 0 from the initialisation
    // and ends the string, as memcpy copies no terminator.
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

// The tallest frame measured, in the X server's pixels: KWin's (breeze) title of 41, mutter's of 37,
// openbox's 1 + 20 + 1; with a margin for other themes. Side borders of a pixel or a few beyond the
// screen's edge hide nothing (the client area fits): only the height of a frame counts.
constexpr QSize kFrameAllowance(0, 45);

// At 192 dpi the wanted factor is 2. If FittingFactor gives 1.5, the result is "1.50"; if it gives
// 2, the result is empty and Qt applies the desktop's scale itself.
std::string FittingScale(const DisplayEnvironment& env, const std::vector<DesignWindow>& windows) {
    // 96 dpi is a factor of 1, so there is nothing to reduce at or below it; this also covers 0,
    // where no value was told.
    if (env.scaleChosen || env.x11DpiValue <= 96 || windows.empty()) return {};
    const double wanted = env.x11DpiValue / 96.0;
    // Without a work area in both directions, the whole screen stands in for it.
    const QSize work = env.x11WorkWidth > 0 && env.x11WorkHeight > 0
                           ? QSize(env.x11WorkWidth, env.x11WorkHeight)
                           : QSize(env.x11Width, env.x11Height);
    const double fitting = desktop::FittingFactor(wanted, work, windows, kFrameAllowance);
    if (fitting >= wanted) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", fitting);
    return text;
}

// At most one of the two applies: XwaylandScale needs Xft.dpi to be absent, FittingScale needs it
// above 96.
std::string X11Scale(const DisplayEnvironment& env, const std::vector<DesignWindow>& windows) {
    const std::string xwayland = XwaylandScale(env);
    return xwayland.empty() ? FittingScale(env, windows) : xwayland;
}

DisplayChoice ChooseDisplay(const DisplayEnvironment& env, const std::vector<DesignWindow>& windows) {
    if (env.qtPlatform) {
        // Compared by prefix, so that variants such as "wayland-egl" are held to the same display
        // as "wayland".
        const std::string& chosen = *env.qtPlatform;
        if (StartsWith(chosen, "xcb") && !env.x11Answers) return {{}, NoX11(env)};
        if (StartsWith(chosen, "wayland") && !env.waylandAnswers) return {{}, NoWayland(env)};
        if (StartsWith(chosen, "xcb")) return {{}, {}, X11Scale(env, windows)};
        return {};
    }
    if (env.x11Answers) return {"xcb", {}, X11Scale(env, windows)};
    if (env.waylandAnswers) return {"wayland", {}};
    // The Wayland display is named only when it is set and DISPLAY is not; with neither set, the
    // message speaks of X and "(unset)".
    return {{}, env.waylandDisplay && !env.x11Display ? NoWayland(env) : NoX11(env)};
}

DisplayEnvironment CurrentDisplayEnvironment() {
    DisplayEnvironment env;
    env.qtPlatform = Env("QT_QPA_PLATFORM");
    env.x11Display = Env("DISPLAY");
    env.waylandDisplay = Env("WAYLAND_DISPLAY");
    env.scaleChosen = ScaleChosen();
    // A platform the user named limits the probing to its own display; one such as "offscreen"
    // opens no connection at all.
    const bool needsX11 = !env.qtPlatform || StartsWith(*env.qtPlatform, "xcb");
    const bool needsWayland = !env.qtPlatform || StartsWith(*env.qtPlatform, "wayland");
    // With no scale chosen, the desktop's scale and work area are read too.
    const bool besideWayland = env.waylandDisplay && !env.scaleChosen;
    if (needsX11) {
        if (const auto screen = X11Answers(env.x11Display, !env.scaleChosen)) {
            env.x11Answers = true;
            env.x11Width = screen->width;
            env.x11Height = screen->height;
            env.x11Dpi = screen->dpi;
            env.x11DpiValue = screen->dpiValue;
            env.x11WorkWidth = screen->workWidth;
            env.x11WorkHeight = screen->workHeight;
        }
    }
    // Tried only when X did not answer, as ChooseDisplay prefers X; waylandAnswers can thus be
    // false for a compositor that was not asked.
    if (needsWayland && !env.x11Answers) env.waylandAnswers = WaylandAnswers(env.waylandDisplay);
    // Only XwaylandScale uses the outputs, and it gives up on a chosen scale or an Xft.dpi entry,
    // so the extra connection is spared in those cases.
    if (env.x11Answers && besideWayland && !env.x11Dpi)
        env.waylandOutputs = WaylandOutputs(env.waylandDisplay);
    return env;
}

std::optional<std::string> PrepareDisplay(const std::vector<DesignWindow>& windows) {
    const DisplayChoice choice = ChooseDisplay(CurrentDisplayEnvironment(), windows);
    // Returns before any variable is written, so a failed start leaves the environment as it was.
    if (!choice.error.empty()) return choice.error;
    if (!choice.platform.empty()) {
        // Overwriting matters where the variable exists but is empty: Env took it as unset, and
        // setenv would otherwise keep the empty value.
        setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
        platformSetHere = true;
    }
    if (!choice.screenScale.empty()) {
        setenv("QT_SCREEN_SCALE_FACTORS", choice.screenScale.c_str(), 1);
        scaleSetHere = true;
    }
    return std::nullopt;
}

// Each exchange clears its state as it reads it, so a second call, or one without a PrepareDisplay
// before it, does nothing.
void ForgetChosenPlatform() {
    if (askingConnection) xcb_disconnect(std::exchange(askingConnection, nullptr));
    if (std::exchange(platformSetHere, false)) unsetenv("QT_QPA_PLATFORM");
    if (std::exchange(scaleSetHere, false)) unsetenv("QT_SCREEN_SCALE_FACTORS");
}
