#pragma once
// The few things the windows need from an X11 window manager that Qt does
// not offer: frame extents before the first mapping, leaving a window off the
// taskbar, the functions the window manager may offer on a window, and the
// stacking order. Everything here is a
// no-op elsewhere.

#include <QMargins>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace x11 {

bool Available();  // Qt's xcb platform with a live connection

// Whether the running window manager lists `atom` in _NET_SUPPORTED; read
// once per window manager (a replaced one is seen through its check window).
bool Supports(const char* atom);
// The running window manager's name from its check window; empty when none runs.
std::string WindowManagerName();

// The frame the window manager gives a framed window. Every dialog frame of
// the program is the same, so the extents are learnt once and reused: asked
// for before the first mapping where the window manager answers that request
// (a bounded wait), otherwise read from the probe window of ProbeFrameExtents
// (waited for, bounded, while it is not framed yet) or the first framed window
// it has mapped. Empty while they are not known.
std::optional<QMargins> FrameExtents(QWidget* window, int timeoutMs = 150);
// The extents the window manager has set on this window; empty before it has framed it.
std::optional<QMargins> OwnFrameExtents(QWidget* window);
// Removes the extents a window manager left on a hidden window, so that the
// next mapping shows when it has framed the window again.
void ClearOwnFrameExtents(QWidget* window);
// Reads the extents of a mapped framed window and keeps them for the next showings.
void LearnFrameExtents(QWidget* window);
// Forgets what was learnt (a test's fresh start).
void ForgetFrameExtents();

// Keeps an unmapped window off the taskbar and the pager; the window manager
// forgets this when the window is hidden, so it is set before every showing.
void SetSkipTaskbar(QWidget* window);
// For a mapped window: asks the window manager for the states SetSkipTaskbar gives an unmapped one,
// where they are missing (a window manager slow to withdraw a window shown again at once removes them
// after the program has set them).
void KeepOffTaskbar(QWidget* window);

// The Motif hints: which functions the window manager offers on the window
// (move, resize, minimise, maximise, close) and which decorations it draws.
struct MotifHints {
    static constexpr uint32_t kFunctionResize = 0x02, kFunctionMove = 0x04, kFunctionMinimize = 0x08,
                              kFunctionMaximize = 0x10, kFunctionClose = 0x20;
    static constexpr uint32_t kDecorBorder = 0x02, kDecorTitle = 0x08, kDecorMenu = 0x10;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    friend bool operator==(const MotifHints&, const MotifHints&) = default;
};
void SetMotifHints(QWidget* window, const MotifHints& hints);

// Where the window manager does not answer the request for the extents
// (KWin), learns them from a small window with the given hints that is kept
// below the mapped `cover`, inside its corner away from the pointer, off the
// taskbar and the pager, never focused, and withdrawn once framed: the first
// framed window then shows at its place. Returns at once; does nothing where
// the extents are known or asked for at each mapping, or while a probe is out.
void ProbeFrameExtents(const MotifHints& hints, QWidget* cover);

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
// key and button the player presses.
void WatchPagerRequests();
void StopWatchingPagerRequests();
// Whether a pager has asked for `window` since the last call (which forgets the requests).
bool TakePagerRequest(QWidget* window);
// Whether the player has pressed a key or a pointer button anywhere on the display since the last
// call (which forgets the presses): also into the window manager's own key bindings and frames, which
// the program's windows never hear of. Empty where the X server does not tell (no watch).
std::optional<bool> TakePress();

// Whether a pointer button is held down (the player drags something).
bool PointerButtonDown();

// Where the X server has the window's client area now, in root coordinates.
std::optional<QPoint> ClientPosition(QWidget* window);

// The managed client windows from bottom to top.
std::vector<WId> StackingOrder();

}  // namespace x11
