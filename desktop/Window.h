#pragma once
// A window's life on the desktop, in the window model's terms: it wants to be shown (at its first
// showing centred by its outer size, later where it was left), brought to the front, hidden; Qt
// heard it move. Everything the window manager does with it on the way is followed here, as a state
// machine driven by the display server's events:
//
//   hidden -> awaiting its frame (first showing of a framed window before the frame is known)
//          -> awaiting its mapping -> awaiting its own frame (a framed window the window manager
//          maps before framing it) -> placed <-> homing (a window without a frame that the window
//          manager moved or did not put where asked)
//
// Each window is laid out at the factor of the screen (monitor) it lies on: its first showing puts it
// on a screen and lays it out at that screen's factor before placing it; when Qt moves it to a screen
// of another factor, it is laid out at that one.
//
// Timers run only where no event tells: a window manager that never answers, or one that does
// nothing until it hears from the program again.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>

#include "desktop/Native.h"
#include "desktop/Rules.h"

namespace desktop {

class Group;

class Window : public QObject {
public:
    enum class State { Hidden, AwaitingFrame, AwaitingMapping, AwaitingOwnFrame, Placed, Homing };

    // On the platform the program runs on.
    Window(QWidget* widget, WindowStyle style);
    // On a given one (tests).
    Window(QWidget* widget, WindowStyle style, std::unique_ptr<Native> native);
    ~Window() override;

    QWidget* Widget() const { return widget_; }
    State Current() const { return state_; }
    // The program's taskbar entry is this window's (the main window); no other window has one.
    bool CarriesTaskbarEntry() const { return carriesEntry_; }
    void JoinGroup(Group* group, bool carriesEntry);

    // The native window made, still hidden, where its first showing will place it.
    void CreateNative();
    // Visible: placed at the first showing, put back where it was left at a later one.
    void Show();
    // Raised and activated (once mapped).
    void BringToFront();
    // Hidden, remembering where its client area was.
    void Hide();
    // Maximised or made full screen by the window system, although of fixed size: back to normal.
    void BackToNormalSize();
    // Qt heard the window move; `spontaneous`: the window system moved it, not the program.
    void Moved(bool spontaneous);

    // The display server's events.
    void FrameLearnt();              // the learnt frame is known now
    void OwnFrameChanged(bool set);  // this window's frame extents were set or removed
    void Mapped();                   // the window is mapped
    void Configured();               // the window system placed the window (moved or not)
    void ButtonReleased();           // the player let go of a pointer button
    void TaskbarStateChanged();      // the window's state (skip-taskbar ...) changed
    // The bounded wait of the state ran out: no event came.
    void WaitRanOut();

private:
    void StartShowing();
    void PrepareMapping();
    void AfterMapping();
    void PlaceOnFirstShowing();
    void MakeWhereShown();
    QPoint FirstShowingPlace();
    QSize DesignSize() const;
    void TakeScreen(QScreen* screen);
    void WatchScreen();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void LayOutLater();
    void LayOutAtFactor();
    std::optional<QPoint> Destination();
    bool MappingScreenSized();
    bool PlacesAreLogical() const;
    QSize PlacingSize() const;
    QPoint LogicalPlace(QPoint place) const;
    QPoint CurrentPlace();
    void PutAt(QPoint place);
    void AskForPlace(QPoint actual, QPoint wanted);
    void StartHoming();
    void GoHome();
    void WatchMinimising();
    void Wait(int ms);

    QWidget* widget_;
    WindowStyle style_;
    std::unique_ptr<Native> native_;
    Group* group_ = nullptr;
    QPointer<QWindow> watched_;  // whose screen changes are heard
    bool layOutQueued_ = false;
    bool carriesEntry_ = false;
    State state_ = State::Hidden;
    QTimer timer_;  // bounds the state's wait
    bool firstShowing_;
    bool frameAsked_ = false;
    bool frontAfterShowing_ = false;
    bool activateOnMapping_ = false;
    bool ownFrameSet_ = false;
    bool placedWithoutFrame_ = false;
    bool movedWhileHidden_ = false;
    bool awaitingRelease_ = false;
    // Minimised from the title bar a compositor drew (Qt heard the request; the compositor says nothing
    // more): shown again as a new window.
    bool minimisedUnheard_ = false;
    bool watchingMinimising_ = false;
    int homingAsks_ = 0;
    int taskbarAsks_ = 0;
    // Where the client area was when the window was last hidden, where it must be once the window
    // manager has mapped it, and where a window without a frame belongs.
    std::optional<QPoint> leftAt_;
    std::optional<QPoint> wanted_;
    std::optional<QPoint> home_;
    // A place the program asked the window manager for, until the window is there.
    std::optional<QPoint> asked_;
};

}  // namespace desktop
