/*
 * Turns raw xcb events, seen by a native event filter, into calls on the windows they concern.
 * Property sorts each changed property by its atom: news of the window manager itself goes to a
 * registered callback, while news of one window finds that window in windows_ by its native id.
 * Calls on windows and manager news are queued through Qt's event loop; only the active-window
 * callback runs inside the event. A window hears nothing before Follow has been called with its
 * current id.
 */
#include "desktop/X11Events.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <xcb/xcb.h>

#include "desktop/Window.h"
#include "desktop/X11Desktop.h"

namespace desktop {
namespace {

// Waits one round trip for the reply. The 0 asks the server to create a missing name, so the atom
// stays valid for a window manager that starts later. Gives XCB_ATOM_NONE where there is no xcb
// connection or no reply.
uint32_t AtomOf(const char* name) {
    auto* native = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = native ? native->connection() : nullptr;
    if (!c) return XCB_ATOM_NONE;
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

// After the event at hand: a window's answer may show, hide or move windows, which Qt's event
// processing does not expect from inside it.
void Later(Window* window, std::function<void(Window&)> what) {
    // The window may be destroyed before the queued call runs; the guard is then null and the call
    // is dropped.
    QPointer<Window> guarded(window);
    QMetaObject::invokeMethod(
        window,
        [guarded, what = std::move(what)] {
            if (guarded) what(*guarded);
        },
        Qt::QueuedConnection);
}

}  // namespace

// The first call installs the filter, so the application object must exist by then. The object is
// never deleted, which lets queued calls capture its plain pointer.
X11Events& X11Events::Instance() {
    static X11Events* events = [] {
        auto* made = new X11Events();
        QCoreApplication::instance()->installNativeEventFilter(made);
        return made;
    }();
    return *events;
}

X11Events::X11Events()
    : frameExtents_(AtomOf("_NET_FRAME_EXTENTS")),
      wmState_(AtomOf("_NET_WM_STATE")),
      supported_(AtomOf("_NET_SUPPORTED")),
      supportingCheck_(AtomOf("_NET_SUPPORTING_WM_CHECK")),
      activeWindow_(AtomOf("_NET_ACTIVE_WINDOW")),
      clientListStacking_(AtomOf("_NET_CLIENT_LIST_STACKING")) {}

void X11Events::Follow(WId id, Window* window) { windows_[id] = window; }

void X11Events::Forget(WId id) { windows_.erase(id); }

// Null both for an id that is not followed and for a followed window that has since been
// destroyed, whose entry stays until Forget.
Window* X11Events::Followed(uint32_t window) const {
    const auto found = windows_.find(WId(window));
    return found == windows_.end() ? nullptr : found->second.data();
}

void X11Events::FrameLearnt() {
    // The calls are queued, so a window that answers with Follow or Forget cannot change the map
    // during this loop.
    for (const auto& [id, window] : windows_)
        if (window) Later(window, [](Window& w) { w.FrameLearnt(); });
}

void X11Events::Property(uint32_t window, uint32_t atom, bool newValue) {
    if (atom == supported_ || atom == supportingCheck_) {
        // Another window manager runs (or none): what the last one offered no longer holds.
        x11::ForgetWindowManager();
        // Only a newly set check window counts as an arrival: a change of _NET_SUPPORTED or a
        // deletion just forgets. The forgetting comes first, so the callback learns the new
        // manager's abilities.
        if (atom == supportingCheck_ && newValue) ManagerChanged(ManagerNews::Arrived);
        return;
    }
    if (atom == clientListStacking_) {
        ManagerChanged(ManagerNews::StackingChanged);
        return;
    }
    if (atom == activeWindow_) {
        ActiveWindowChanged();
        return;
    }
    // The probe is asked first, since its frame is news for x11 and not for a followed window.
    if (atom == frameExtents_ && x11::ProbeChanged(window)) return;
    Window* ours = Followed(window);
    if (!ours) return;
    // newValue is false when the property was deleted, as after ClearOwnFrameExtents.
    if (atom == frameExtents_) Later(ours, [newValue](Window& w) { w.OwnFrameChanged(newValue); });
    if (atom == wmState_) Later(ours, [](Window& w) { w.TaskbarStateChanged(); });
}

void X11Events::ManagerChanged(ManagerNews news) {
    if (!managerChanged_) return;
    QMetaObject::invokeMethod(
        qApp,
        [this, news] {
            // Tested again because the callback may have been replaced or cleared while the call
            // was queued.
            if (managerChanged_) managerChanged_(news);
        },
        Qt::QueuedConnection);
}

void X11Events::ActiveWindowChanged() {
    const WId active = x11::ActiveWindow();
    if (!active) {
        ManagerChanged(ManagerNews::NoneActive);
        return;  // none for a moment, between two windows
    }
    // Ours: one of the program's native windows, its dialogs included.
    const auto windows = QGuiApplication::allWindows();
    // handle() must be tested first: winId() would create a native window for a QWindow that has
    // none yet.
    const bool ours = std::any_of(windows.begin(), windows.end(),
                                  [&](const QWindow* w) { return w->handle() && w->winId() == active; });
    if (activeChanged_) activeChanged_(ours);
}

bool X11Events::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, such as a window manager's own
    // ConfigureNotify: 150 & 0x7f gives 22, the same type as one from the server.
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            Property(property->window, property->atom, property->state == XCB_PROPERTY_NEW_VALUE);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = static_cast<const xcb_map_notify_event_t*>(message);
            // The two ids differ when the event was reported through the parent; only the window's
            // own report counts.
            if (Window* ours = map->event == map->window ? Followed(map->window) : nullptr)
                Later(ours, [](Window& w) { w.Mapped(); });
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
            if (Window* ours = configure->event == configure->window ? Followed(configure->window) : nullptr)
                Later(ours, [](Window& w) { w.Configured(); });
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
            if (Window* ours = reparent->event == reparent->window ? Followed(reparent->window) : nullptr)
                Later(ours, [](Window& w) { w.Configured(); });
            break;
        }
        default:
            break;
    }
    // False leaves the event to Qt, which needs it for its own record of the window.
    return false;
}

}  // namespace desktop
