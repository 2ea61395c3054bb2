/*
 * Carries out the Native interface for one widget by handing each call to the x11 functions. Only
 * the followed id and the place of the last Remake are kept here; what is known of the frame is
 * shared by all windows inside x11.
 */
#include "desktop/X11Native.h"

#include "desktop/X11Desktop.h"
#include "desktop/X11Events.h"

namespace desktop {

X11Native::~X11Native() {
    if (attached_) X11Events::Instance().Forget(attached_);
}

// winId() creates the native window if there is none. A native window made anew has another id, so
// this must be called again after Remake for its events to be heard; with an unchanged id it does
// nothing.
void X11Native::Attach(Window* owner) {
    const WId id = widget_->winId();
    if (id == attached_) return;
    if (attached_) X11Events::Instance().Forget(attached_);
    attached_ = id;
    X11Events::Instance().Follow(id, owner);
}

std::optional<QMargins> X11Native::Frame() { return x11::KnownFrameExtents(); }
// True means an answer is on its way, from the window manager or from a probe already out.
bool X11Native::AskForFrame() { return x11::RequestFrameExtents(widget_) || x11::ProbeInFlight(); }
void X11Native::LearnFrame() {
    // The place is tried only when the extents taught nothing new and Remake has noted where the
    // window was made.
    if (!x11::LearnFrameExtents(widget_) && madeAt_) x11::LearnFrameExtentsFromPlace(widget_, *madeAt_);
}
bool X11Native::PlacesOnlyWhereMade() const { return x11::Offered().placesOnlyWhereMade; }
void X11Native::Remake(QPoint framePlace) {
    x11::RemakeNative(widget_, framePlace);
    madeAt_ = framePlace;
}
void X11Native::ClearOwnFrame() { x11::ClearOwnFrameExtents(widget_); }
std::optional<QPoint> X11Native::ClientPosition() { return x11::ClientPosition(widget_); }
void X11Native::PlaceNative(QPoint place) { x11::PlaceNative(widget_, place); }
bool X11Native::MoveAsPlayer(QPoint place) { return x11::MoveAsPlayer(widget_, place); }
void X11Native::SetSkipTaskbar() { x11::SetSkipTaskbar(widget_); }
void X11Native::KeepOffTaskbar() { x11::KeepOffTaskbar(widget_); }
void X11Native::SetMotifHints(const MotifHints& hints) { x11::SetMotifHints(widget_, hints); }
void X11Native::Unshade() { x11::Unshade(widget_); }
bool X11Native::Activate() { return x11::Activate(widget_); }
bool X11Native::ButtonDown() { return x11::PointerButtonDown(); }

}  // namespace desktop
