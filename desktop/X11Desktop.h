#pragma once
// The few things the windows need from an X11 window manager that Qt does not offer, on Qt's own
// connection to the X server: frame extents, leaving a window off the taskbar, the functions the
// window manager may offer on a window, and the stacking order. Nothing here waits longer than one
// round trip to the X server; what the window manager does later is heard through X11Events.
// Everything here is a no-op off X11. Used only inside this folder.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/Rules.h"

namespace x11 {

bool Available();  // Qt's xcb platform with a live connection

// What the running window manager offers, learnt once from what it advertises (its check window and
// _NET_SUPPORTED) and kept until the root window says that another one runs (Forget).
struct Capabilities {
    bool windowManager = false;  // an EWMH window manager runs
    bool requestFrameExtents = false;
    bool moveResize = false;
    bool activeWindow = false;
    bool stacking = false;
    // Shows a framed window with its frame's corner where the window was made, and takes no place
    // asked for later (weston's X window manager; it sets no frame extents either).
    bool placesOnlyWhereMade = false;
};
const Capabilities& Offered();
// Forgets what was learnt of the window manager, its frame too (another one runs, or a test's fresh start).
void ForgetWindowManager();

// The frame the window manager gives a framed window. Every dialog frame of the program is the same,
// so it is learnt once: from the answer to _NET_REQUEST_FRAME_EXTENTS where the window manager offers
// it, from the probe window of ProbeFrameExtents, or from the first framed window it has mapped.
std::optional<QMargins> KnownFrameExtents();
// Asks the window manager to set the extents on the unmapped `window`; false where it does not offer
// that. The answer comes as a change of the window's _NET_FRAME_EXTENTS.
bool RequestFrameExtents(QWidget* window);
// Whether the probe is out: its frame will be learnt soon.
bool ProbeInFlight();
// The extents the window manager has set on this window; empty before it has framed it.
std::optional<QMargins> OwnFrameExtents(QWidget* window);
// Removes the extents a window manager left on a hidden window, so that the
// next mapping shows when it has framed the window again.
void ClearOwnFrameExtents(QWidget* window);
// Reads the extents of a framed window and keeps them for the next showings; true when learnt now.
bool LearnFrameExtents(QWidget* window);
// Where the window manager sets no extents and shows the frame's corner where the window was made:
// learns them from where the framed window's client lies against that place, its borders alike on
// the left, the right and the bottom (weston's are). True when learnt now.
bool LearnFrameExtentsFromPlace(QWidget* window, QPoint madeAt);
// Makes the hidden window's native window anew, at `place` (the X server's pixels).
void RemakeNative(QWidget* window, QPoint place);

// Keeps an unmapped window off the taskbar and the pager; the window manager
// forgets this when the window is hidden, so it is set before every showing.
void SetSkipTaskbar(QWidget* window);
// For a mapped window: asks the window manager for the states SetSkipTaskbar gives an unmapped one,
// where they are missing (a window manager slow to withdraw a window shown again at once removes them
// after the program has set them).
void KeepOffTaskbar(QWidget* window);

void SetMotifHints(QWidget* window, const desktop::MotifHints& hints);

// Unrolls a shaded window: a request to the window manager for a shown window; for a hidden one, the
// state is taken off the window's states, which a window manager (xfwm4) leaves there at the close and
// Qt keeps at the next mapping.
void Unshade(QWidget* window);

// Where the window manager does not answer the request for the extents
// (KWin), learns them from a small window with the given hints that is kept
// below the mapped `cover`, inside its corner away from the pointer, off the
// taskbar and the pager, never focused, and withdrawn once framed: the first
// framed window then shows at its place. Returns at once; does nothing where
// the extents are known or asked for at each mapping, or while a probe is out.
// `learnt` runs once the probe's frame is known.
void ProbeFrameExtents(const desktop::MotifHints& hints, QWidget* cover, std::function<void()> learnt);
// The probe's frame extents changed (an event on the probe window); false when `window` is not the probe.
bool ProbeChanged(uint32_t window);

// Every position and size below is in the X server's pixels, the device
// pixels: a logical position (device / ratio, rounded) cannot name each of
// them at a fractional ratio.

// Moves a mapped window's client area to `clientPosition` as the player's
// own move (a pager's request), which window managers do not push back onto
// the screen. False where the window manager does not offer that request.
bool MoveAsPlayer(QWidget* window, QPoint clientPosition);
// Puts the window's client area at `clientPosition` by a plain configure
// request: for a window the window manager does not manage (yet).
void PlaceNative(QWidget* window, QPoint clientPosition);
// The size of the window's client area on the X server.
std::optional<QSize> NativeSize(QWidget* window);
// The size of the whole X screen.
std::optional<QSize> RootSize();

// Asks the window manager to activate a mapped window now. Qt's own request
// carries the time of the last input the program saw, which some window
// managers (xfwm4) refuse once the player has used one of their keys since.
// False where the window manager does not offer that request.
bool Activate(QWidget* window);

// From now on, notes every request a pager or taskbar sends the window manager to activate a
// window (the click on a taskbar entry; the window manager's own activations send none), and every
// key and button the player presses; `released` runs when the player lets go of a pointer button.
void WatchPagerRequests(std::function<void()> released);
void StopWatchingPagerRequests();
// Whether a pager has asked for `window` since the last call (which forgets the requests).
bool TakePagerRequest(QWidget* window);
// Whether the player has pressed a key or a pointer button anywhere on the display since the last
// call (which forgets the presses): also into the window manager's own key bindings and frames, which
// the program's windows never hear of. Empty where the X server does not tell (no watch).
std::optional<bool> TakePress();
// Whether the player's last press anywhere on the display was a key's (not a pointer button's); empty
// where the X server does not tell or nothing was pressed yet.
std::optional<bool> LastPressWasKey();

// Whether a pointer button is held down (the player drags something).
bool PointerButtonDown();

// Where the X server has the window's client area now, in root coordinates.
std::optional<QPoint> ClientPosition(QWidget* window);

// The work area of the current desktop (_NET_WORKAREA): the root window less the panels; empty where
// the window manager does not tell.
std::optional<QRect> WorkArea();

// The window the window manager has made active; 0 when none is.
WId ActiveWindow();

// The managed client windows from bottom to top.
std::vector<WId> StackingOrder();

}  // namespace x11
