#pragma once
// What a window's placement asks of the display server, for one window: the X server's under X11,
// nothing at all on the offscreen platform and on Qt's own Wayland platform, a recording stand-in in
// tests. Places are in the pixels the window system places windows in (see Window).

#include <QMargins>
#include <QPoint>
#include <optional>

#include "desktop/Rules.h"

namespace desktop {

class Window;

class Native {
public:
    virtual ~Native() = default;

    // A window manager or the X server maps the window and says so (Window::Mapped follows).
    virtual bool Managed() const = 0;
    // Places are the display server's device pixels (X11), not Qt's logical ones.
    virtual bool DevicePlaces() const = 0;
    // The display server tells the window's states and takes a request for another at any time (X11's
    // window managers do). A Wayland compositor never tells that it minimised a window and has no
    // request that brings one back; a window it has maximised must draw at the maximised size before
    // it may ask to be restored.
    virtual bool TakesStateRequests() const { return true; }
    // The window manager takes a framed window's place only from where it was made, and shows the
    // frame's corner there (weston's X window manager: a window mapped again lands 32 pixels up and
    // left of where it was): the window is made anew, hidden, at each showing (Remake).
    virtual bool PlacesOnlyWhereMade() const { return false; }
    virtual void Remake(QPoint /*framePlace*/) {}
    // The native window exists now; its events reach `owner` from here on.
    virtual void Attach(Window* owner) = 0;

    // The dialog frame learnt of the window manager: every framed window of the program has the same.
    virtual std::optional<QMargins> Frame() = 0;
    // Asks for that frame; true when the answer will come (Window::FrameLearnt or OwnFrameChanged).
    virtual bool AskForFrame() = 0;
    // Keeps the frame this window carries now as the learnt one, unless one is known already.
    virtual void LearnFrame() = 0;
    // Removes the frame a window manager left on the hidden window: the next mapping shows when the
    // window manager has framed it again.
    virtual void ClearOwnFrame() = 0;

    // Where the display server has the client area now; empty where it does not tell.
    virtual std::optional<QPoint> ClientPosition() = 0;
    // Puts the client area there by a plain request: for a window the window manager does not manage.
    virtual void PlaceNative(QPoint place) = 0;
    // Moves the mapped window as the player's own move, which window managers do not push back onto
    // the screen; false where the window manager does not offer that.
    virtual bool MoveAsPlayer(QPoint place) = 0;

    // Off the taskbar and the pager: set on an unmapped window, asked for again on a mapped one
    // where the window manager dropped it.
    virtual void SetSkipTaskbar() = 0;
    virtual void KeepOffTaskbar() = 0;
    virtual void SetMotifHints(const MotifHints& hints) = 0;
    // Unrolls a window the player rolled up into its title bar (shaded): asked of the window manager
    // for a mapped window, taken off the states an unmapped one will be mapped with.
    virtual void Unshade() = 0;
    // Asks the window manager to activate the mapped window now; false where it does not offer that.
    virtual bool Activate() = 0;
    // Whether a pointer button is held down (the player drags something).
    virtual bool ButtonDown() = 0;
};

}  // namespace desktop
