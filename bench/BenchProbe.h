#pragma once
// What the start-up programs (ours and the baseline) share, so that both are
// timed and measured in exactly the same way: the clock, the start time that
// the runner stamps just before it starts the process, the peak resident
// memory, and the moment a window's first frame has been handed to the X
// server.

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <sys/resource.h>

#include <xcb/xcb.h>

namespace bench {

inline long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The runner's CLOCK_MONOTONIC stamp taken just before fork and exec; without
// it (started by hand) the time counts from main.
inline long long ProcessStartNs() {
    static const long long start = [] {
        const char* stamp = std::getenv("KOVRA_BENCH_T0_NS");
        return stamp ? std::atoll(stamp) : MonotonicNs();
    }();
    return start;
}

// Peak resident set so far, in KiB.
inline long PeakResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// CPU time (user and system) the process has used so far, in microseconds.
inline long long CpuUs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

inline void Report(const char* key, long long value) { std::printf("%s %lld\n", key, value); }

// Microseconds from the process's start to now, reported under `key`: the
// stages of the start-up, the same in both programs.
inline void Mark(const char* key) { Report(key, (MonotonicNs() - ProcessStartNs()) / 1000); }

// A round trip to the X server: everything sent before it has been processed.
inline void SyncWithServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Calls `done` once, after the widget's first paint event and the flush of
// that frame that follows it in the same repaint (hence the zero timer).
// With `marks`, it also marks the widget's first showing ("t_shown_us"), the
// start of its first paint ("t_paint_us") and the frame's flush ("t_flushed_us").
class FirstFrameProbe : public QObject {
public:
    FirstFrameProbe(QWidget* widget, std::function<void()> done, bool marks = false)
        : QObject(widget), done_(std::move(done)), marks_(marks) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && marks_ && !shown_) {
            shown_ = true;
            Mark("t_shown_us");
        }
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            if (marks_) Mark("t_paint_us");
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                if (marks_) Mark("t_flushed_us");
                SyncWithServer();
                done_();
            });
        }
        return false;
    }

private:
    std::function<void()> done_;
    bool marks_;
    bool shown_ = false;
    bool seen_ = false;
};

// Calls `done` once, the first time the event loop is about to wait for
// more events while `finished()` holds: the process has nothing left to do.
inline void WhenIdle(std::function<bool()> finished, std::function<void()> done) {
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                         [connection, finished = std::move(finished), done = std::move(done)] {
                             if (!finished()) return;
                             QObject::disconnect(*connection);
                             done();
                         });
}

// What start-up costs until the process is idle: "idle_us" from the process's
// start, "idle_cpu_us" of CPU time.
inline void ReportIdle() {
    Report("idle_us", (MonotonicNs() - ProcessStartNs()) / 1000);
    Report("idle_cpu_us", CpuUs());
}

}  // namespace bench
