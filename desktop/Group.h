#pragma once
// What concerns all of the program's windows together on the desktop: the one taskbar entry (the
// main window's) and the minimise and restore of the whole program through it, which window takes
// the keyboard when one closes, and the hold on the window the program gave the keyboard to.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "desktop/X11Events.h"

namespace desktop {

class Window;

class Group {
public:
    Group();
    ~Group();

    // In creation order; the first is the main window, which carries the taskbar entry.
    void Add(Window& window);
    // Every window goes (the program ends).
    void Clear();
    Window* Main() const { return windows_.empty() ? nullptr : windows_.front(); }

    // The main window's first frame is out: a window manager that does not tell its frame before a
    // mapping shows it on a window hidden behind the main menu. `loaded`: the other windows too.
    void StartUpPainted();
    void StartUpLoaded();
    void Stop();
    // A framed window is about to be shown for the first time (the probe goes out now if not yet).
    void ProbeFrame(Window* showing);

    // The player closed a secondary window: hidden, and the keyboard to the window on top.
    void Closed(Window& window);
    void Activated(Window& window);
    // The window manager minimised or restored `window`.
    void StateChanged(Window& window);
    // The player pressed a key or a button in one of the program's windows.
    void PlayerPressed() {
        heldActive_ = nullptr;
        heldSinceArrival_ = nullptr;
    }

    // After an error box (which, as every dialog, has no taskbar entry of its own), `before` (the
    // window active before it) gets the keyboard back.
    void ErrorBoxClosed(QWidget* before);

private:
    void MinimiseProgram(const std::vector<WId>& stacking);
    void RestoreProgram();
    void ActivateTopmostWindow();
    Window* TopmostWindow() const;
    // A window manager started after the windows were shown; once it has taken in every shown one
    // (its stacking list names them), the topmost has the keyboard.
    void WindowManagerChanged(X11Events::ManagerNews news);
    void HoldActive(Window* window);
    Window* Of(QWidget* widget) const;

    // The program's windows lost the keyboard to another program's, or got it back.
    void ProgramActive(bool active);

    std::vector<Window*> windows_;
    std::vector<Window*> hiddenByMinimise_;      // bottom to top
    std::vector<Window*> recentlyActive_;        // oldest first
    std::vector<WId> stackingWhenActivated_;     // as it was when a window of ours was last activated
    std::vector<WId> stackingBeforeEntryClick_;  // for a minimise by the taskbar entry
    Window* heldActive_ = nullptr;  // given the keyboard by the program, until the player presses
    bool returning_ = false;        // another program had the keyboard until the next activation
    Window* leftFrom_ = nullptr;    // the window of ours that had the keyboard then
    QObject* inputWatch_ = nullptr;
    bool managerArriving_ = false;  // a window manager started and has not taken in every window yet
    // Given the keyboard when the window manager had taken the windows in, until the player presses.
    Window* heldSinceArrival_ = nullptr;
    int arrivalAsks_ = 0;
};

}  // namespace desktop
