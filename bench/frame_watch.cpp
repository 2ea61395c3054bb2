// bench_frame_watch: the first frame of a program as the X server sees it.
//
//   bench_frame_watch [--cpus N] PROGRAM [ARGS...]
//
// Watches the root window for new top-level windows, then starts PROGRAM
// (held to the first N processors of this process's own, all without
// --cpus), with the moment just before its fork in KOVRA_BENCH_T0_NS. Every
// window created on the root gets a DAMAGE object at once, long before a
// program can draw into it. The first frame is the first moment the damage
// a window of the program has received covers the whole window: the server
// has put the pixels on the screen. The program's windows are those of
// neither the window manager (the client of _NET_SUPPORTING_WM_CHECK's window)
// nor this process, told apart by the client part of their ids, which holds
// even once the program has ended and its windows are gone. Windows have no
// background here (Qt's and the floor's), so mapping alone damages nothing;
// the server's empty reports (no area) are not damage.
//
// Prints, in microseconds from the moment before the fork,
//
//   x_map_us         the window's MapNotify
//   x_damage_us      its first damage
//   x_frame_us       the damage covering it whole
//
// after the program has ended, then ends with the program's status. The
// program's own output passes through unchanged.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Watched {
    xcb_damage_damage_t damage = 0;
    long long mappedNs = 0;
    long long damagedNs = 0;
};

class Watcher {
public:
    explicit Watcher(xcb_connection_t* connection) : connection_(connection) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_setup_t* setup = xcb_get_setup(connection);
        clientMask_ = ~setup->resource_id_mask;
        ownClient_ = setup->resource_id_base & clientMask_;
        wmClient_ = WindowManagerClient();
        const uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, mask);
        std::free(
            xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr));
        damageEvent_ = xcb_get_extension_data(connection, &xcb_damage_id)->first_event;
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // Takes every event queued; true once the program's first frame is seen.
    bool Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const long long now = MonotonicNs();
            Handle(event, now);
            std::free(event);
        }
        return frameNs_ != 0;
    }

    void Print(long long t0) const {
        std::printf("x_map_us %lld\nx_damage_us %lld\nx_frame_us %lld\n", (mapNs_ - t0) / 1000,
                    (firstDamageNs_ - t0) / 1000, (frameNs_ - t0) / 1000);
    }

    // No more events wanted: the program runs on undisturbed.
    void Stop() {
        const uint32_t none[] = {0};
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, none);
        for (auto& [window, watched] : windows_) {
            xcb_damage_destroy(connection_, watched.damage);
            xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, none);
        }
        xcb_flush(connection_);
    }

private:
    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The client part of the window manager's check window; none without one.
    uint32_t WindowManagerClient() {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, root_, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        uint32_t client = ownClient_;
        if (reply && xcb_get_property_value_length(reply) == 4)
            client = *static_cast<uint32_t*>(xcb_get_property_value(reply)) & clientMask_;
        std::free(reply);
        return client;
    }

    bool Owned(xcb_window_t window) const {
        const uint32_t client = window & clientMask_;
        return client != ownClient_ && client != wmClient_;
    }

    void Handle(xcb_generic_event_t* event, long long now) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == root_) Watch(created->window);
        } else if (type == XCB_MAP_NOTIFY) {
            auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
            const auto found = windows_.find(mapped->window);
            if (found != windows_.end() && !found->second.mappedNs) found->second.mappedNs = now;
        } else if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
            Damaged(*reinterpret_cast<xcb_damage_notify_event_t*>(event), now);
        }
    }

    void Watch(xcb_window_t window) {
        Watched watched;
        watched.damage = xcb_generate_id(connection_);
        xcb_damage_create(connection_, watched.damage, window, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
        const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, mask);
        xcb_flush(connection_);
        windows_[window] = watched;
    }

    void Damaged(const xcb_damage_notify_event_t& damage, long long now) {
        const auto found = windows_.find(damage.drawable);
        if (found == windows_.end() || frameNs_ || !Owned(found->first)) return;
        Watched& watched = found->second;
        if (damage.area.width == 0 || damage.area.height == 0) return;  // a report of no damage
        if (!watched.damagedNs) watched.damagedNs = now;
        const bool whole = damage.area.x <= 0 && damage.area.y <= 0 &&
                           damage.area.x + damage.area.width >= damage.geometry.width &&
                           damage.area.y + damage.area.height >= damage.geometry.height;
        if (!whole) return;
        frameNs_ = now;
        firstDamageNs_ = watched.damagedNs;
        mapNs_ = watched.mappedNs ? watched.mappedNs : watched.damagedNs;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    uint32_t clientMask_ = 0, ownClient_ = 0, wmClient_ = 0;
    uint8_t damageEvent_ = 0;
    std::map<xcb_window_t, Watched> windows_;
    long long mapNs_ = 0, firstDamageNs_ = 0, frameNs_ = 0;
};

// The first `count` processors of this process's own set.
void HoldToProcessors(int count) {
    cpu_set_t own, chosen;
    CPU_ZERO(&chosen);
    sched_getaffinity(0, sizeof own, &own);
    for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu)
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &chosen);
            --count;
        }
    sched_setaffinity(0, sizeof chosen, &chosen);
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

int main(int argc, char** argv) {
    int first = 1, cpus = 0;
    if (argc > 3 && std::strcmp(argv[1], "--cpus") == 0) {
        cpus = std::atoi(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_frame_watch [--cpus N] PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_frame_watch: no X display\n");
        return 1;
    }
    Watcher watcher(connection);
    std::fflush(stdout);
    const long long t0 = MonotonicNs();
    const pid_t pid = fork();
    if (pid == 0) {
        if (cpus > 0) HoldToProcessors(cpus);
        setenv("KOVRA_BENCH_T0_NS", std::to_string(t0).c_str(), 1);
        close(xcb_get_file_descriptor(connection));
        execvp(argv[first], argv + first);
        _exit(127);
    }
    bool seen = false;
    int status = 0;
    for (;;) {
        if (!seen && watcher.Drain()) {
            seen = true;
            watcher.Stop();
        }
        const pid_t ended = waitpid(pid, &status, seen ? 0 : WNOHANG);
        if (ended == pid) break;
        if (seen) continue;
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&fd, 1, 20);  // wakes for the server's events; the timeout only for the program's end
        if (xcb_connection_has_error(connection)) return 1;
    }
    if (!seen) {  // the events sent before the program ended all come before this answer
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        seen = watcher.Drain();
    }
    if (seen) watcher.Print(t0);
    std::fflush(stdout);
    xcb_disconnect(connection);
    if (!seen) {
        std::fprintf(stderr, "bench_frame_watch: no whole frame of %s seen\n", argv[first]);
        return 1;
    }
    return ExitStatus(status);
}
