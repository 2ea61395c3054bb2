#pragma once
// What the Qt programs measured (ours and the baselines) share beyond
// Probe.h: the moment a window's first frame has been handed to the X server,
// and the moment the event loop has nothing left to do.

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <functional>
#include <memory>

#include <xcb/xcb.h>

#include "bench/Probe.h"

namespace bench {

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

}  // namespace bench
