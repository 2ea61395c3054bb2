#include "desktop/Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "desktop/Group.h"
#include "desktop/Platform.h"
#include "desktop/Screens.h"

namespace desktop {
namespace {

// How long a first showing waits for the frame it asked for (openbox answers in 1-3 ms), and a mapped
// window for the window manager to frame it.
constexpr int kFrameWaitMs = 150;
constexpr int kOwnFrameWaitMs = 250;
// A window manager that does not act on a request to move a window until it hears from the window
// again (weston's, while its compositor has not taken the window in) is asked again, ever less often:
// 100, 200, 400 ... ms apart, at most 1.6 s, about 30 s in all.
constexpr int kHomingFirstMs = 100;
constexpr int kHomingLongestMs = 1600;
constexpr int kHomingAsks = 22;
// A window manager slow to withdraw a window shown again at once drops its skip-taskbar state after
// the program set it: asked again, a few times per showing.
constexpr int kTaskbarAsks = 3;

}  // namespace

Window::Window(QWidget* widget, WindowStyle style) : Window(widget, style, MakeNative(widget)) {}

Window::Window(QWidget* widget, WindowStyle style, std::unique_ptr<Native> native)
    : QObject(widget),
      widget_(widget),
      style_(style),
      native_(std::move(native)),
      firstShowing_(style.centred) {
    widget_->installEventFilter(this);
    timer_.setSingleShot(true);
    timer_.callOnTimeout(this, [this] { WaitRanOut(); });
}

Window::~Window() = default;

void Window::JoinGroup(Group* group, bool carriesEntry) {
    group_ = group;
    carriesEntry_ = carriesEntry;
}

void Window::Wait(int ms) { timer_.start(ms); }

// Places are in the pixels the window system places windows in: on X11 the
// X server's, the device pixels, where window managers give frames, moves and
// screens; elsewhere Qt's logical ones. Qt names a window's position in
// logical pixels and rounds it to the nearest device pixel: at a fractional
// ratio some device positions have no logical name, so there the window is
// also placed on the X server itself.
bool Window::PlacesAreLogical() const {
    return !native_->DevicePlaces() || widget_->devicePixelRatioF() == 1.0;
}

QSize Window::PlacingSize() const {
    // Qt's native size of the window: its logical size times the ratio, rounded.
    return native_->DevicePlaces() ? widget_->size() * widget_->devicePixelRatioF() : widget_->size();
}

QPoint Window::LogicalPlace(QPoint place) const {
    if (PlacesAreLogical()) return place;
    // As Qt divides: from the corner of the window's screen, which it keeps unscaled.
    const QPoint origin = widget_->screen() ? widget_->screen()->geometry().topLeft() : QPoint();
    return origin + (place - origin) / widget_->devicePixelRatioF();
}

QPoint Window::CurrentPlace() {
    if (PlacesAreLogical()) return widget_->geometry().topLeft();
    return native_->ClientPosition().value_or(widget_->geometry().topLeft() * widget_->devicePixelRatioF());
}

void Window::PutAt(QPoint place) {
    // Qt hears of the program's own place (a window it has placed is not
    // placed again by window managers that place new windows themselves).
    widget_->setGeometry(QRect(LogicalPlace(place), widget_->size()));
    if (PlacesAreLogical()) return;
    // Qt gives a hidden window its native place at the showing, over the
    // exact one: it is given now, before the exact one.
    if (widget_->windowHandle() && !widget_->isVisible())
        widget_->windowHandle()->setGeometry(widget_->geometry());
    native_->PlaceNative(place);
}

QSize Window::DesignSize() const {
    // The window model keeps a window's size fixed at its design, in logical pixels; Qt may give it
    // another for a moment when the window changes screens.
    const QSize fixed = widget_->minimumSize();
    return fixed == widget_->maximumSize() ? fixed : widget_->size();
}

QPoint Window::FirstShowingPlace() {
    QMargins frame;
    if (style_.framed) {
        const auto known = native_->Frame();
        // Not known before the window manager has framed a first window:
        // centred by the client size now, and by the outer size once mapped.
        placedWithoutFrame_ = !known && native_->Managed();
        frame = known.value_or(QMargins());  // the X server's pixels, as every place there
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto primary = screens.indexOf(QGuiApplication::primaryScreen());
    if (primary < 0) return CenteredPosition(WorkScreenRect(), PlacingSize().grownBy(frame));
    // Each screen with its own factor where places are the X server's pixels; elsewhere Qt's logical
    // pixels, in which every window has its design size.
    std::vector<PlacingScreen> placing;
    for (const QScreen* screen : screens)
        placing.push_back({WorkRect(screen), native_->DevicePlaces() ? screen->devicePixelRatio() : 1.0});
    const auto active = screens.indexOf(ActiveWindowScreen());
    const FirstShowing showing =
        FirstShowingOn(placing, std::size_t(primary),
                       active < 0 ? std::nullopt : std::optional<std::size_t>(active), DesignSize(), frame);
    TakeScreen(screens[qsizetype(showing.screen)]);
    return showing.position + QPoint(frame.left(), frame.top());
}

void Window::WatchScreen() {
    QWindow* handle = widget_->windowHandle();
    if (!handle || handle == watched_) return;
    watched_ = handle;
    connect(handle, &QWindow::screenChanged, this, &Window::LayOutLater);
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    // Qt sizes a window anew in logical pixels when it comes to a screen of another factor, and when
    // a window manager's answer to an earlier size arrives after the window has changed screens again.
    if (watched == widget_ && event->type() == QEvent::Resize && widget_->size() != DesignSize())
        LayOutLater();
    return false;
}

void Window::LayOutLater() {
    // After Qt has taken in the change at hand.
    if (std::exchange(layOutQueued_, true)) return;
    QMetaObject::invokeMethod(
        this, [this] { LayOutAtFactor(); }, Qt::QueuedConnection);
}

void Window::LayOutAtFactor() {
    layOutQueued_ = false;
    // Qt keeps a window's native size when it comes to a screen of another factor: its design would be
    // cut off, or drawn in a corner. Laid out at the new factor, it is the design enlarged as one.
    if (widget_->size() != DesignSize()) {
        // Qt names the window's place in logical pixels, which at a fractional factor may round it to
        // the next device pixel: the window stays where it is, or is on its way to.
        const std::optional<QPoint> at = Destination();
        widget_->resize(DesignSize());
        if (at && !PlacesAreLogical() && widget_->isVisible()) native_->PlaceNative(*at);
    }
    widget_->update();
}

std::optional<QPoint> Window::Destination() {
    // Qt names the place it last heard of, which may be one the program has asked the window manager
    // to leave.
    if (state_ == State::Homing && home_) return home_;
    if (asked_) return asked_;
    return native_->ClientPosition();
}

void Window::TakeScreen(QScreen* screen) {
    // Laid out at that screen's factor before anything is placed: Qt names places on it by its factor.
    // Elsewhere than on X11 the compositor chooses the screen.
    if (screen && native_->DevicePlaces() && widget_->screen() != screen) widget_->setScreen(screen);
}

bool Window::MappingScreenSized() {
    if (!style_.framed) return false;
    const QSize outer = PlacingSize().grownBy(native_->Frame().value_or(QMargins()));
    const QSize screen = PlacingRect(widget_->screen()).size();
    return outer.width() >= screen.width() || outer.height() >= screen.height();
}

void Window::PlaceOnFirstShowing() {
    if (!std::exchange(firstShowing_, false)) return;
    // The client position (a top-level's move() would mean the frame's once Qt knows the frame).
    wanted_ = FirstShowingPlace();
    PutAt(*wanted_);
}

void Window::CreateNative() {
    // Made where its first showing will place it (the rule is applied again
    // then), so that the showing moves nothing: the window manager answers
    // the move of a native window, and Qt asks the X server for the new place
    // before the first paint. Only a window without a frame knows its place
    // before the window manager has seen it.
    std::optional<QPoint> place;
    if (firstShowing_ && !style_.framed) {
        place = FirstShowingPlace();
        widget_->setGeometry(QRect(LogicalPlace(*place), widget_->size()));
    }
    widget_->winId();
    WatchScreen();
    native_->Attach(this);
    WatchMinimising();
    if (place) PutAt(*place);  // on the X server too, now that the native window exists
    native_->SetMotifHints(WindowMotifHints(style_, false));
}

void Window::WatchMinimising() {
    QWindow* handle = widget_->windowHandle();
    if (native_->TakesStateRequests() || !handle || std::exchange(watchingMinimising_, true)) return;
    // The title bar Qt draws on a Wayland compositor asks Qt to minimise the window; Qt passes the
    // request on and takes the window back to its normal state at once, as the compositor never says
    // when it restores the window.
    connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state == Qt::WindowMinimized && widget_->isVisible()) minimisedUnheard_ = true;
    });
}

void Window::BackToNormalSize() {
    constexpr Qt::WindowStates kResized = Qt::WindowMaximized | Qt::WindowFullScreen;
    const Qt::WindowStates normal = widget_->windowState() & ~kResized;
    if (native_->TakesStateRequests() || !widget_->isVisible()) {
        widget_->setWindowState(normal);
        return;
    }
    // Drawn at its own size, the window would end the program (weston takes that for a fault), and a
    // request to restore it goes unheard until it has drawn: it is shown anew, at its normal size.
    const bool active = widget_->isActiveWindow();
    Hide();
    widget_->setWindowState(normal);
    Show();
    if (active) BringToFront();
}

void Window::Show() {
    if (state_ == State::AwaitingFrame) return;  // shown once the frame is known
    if (widget_->isVisible() && std::exchange(minimisedUnheard_, false)) {
        // No request brings it back from the compositor's minimised windows: it is shown anew.
        Hide();
        if (QWindow* handle = widget_->windowHandle()) handle->setWindowStates(Qt::WindowNoState);
    }
    if (!widget_->isVisible()) {
        widget_->winId();
        WatchScreen();
        native_->Attach(this);
        WatchMinimising();
        // A window the player rolled up by its title bar stays rolled up through a close (xfwm4).
        native_->Unshade();
        // Placed without its frame, a framed window would show off by the title's height and then move.
        // A window shown before the start-up's probe of the frame went out sends it now.
        if (firstShowing_ && style_.framed && group_) group_->ProbeFrame(this);
        if (firstShowing_ && style_.framed && !native_->Frame() && !std::exchange(frameAsked_, true) &&
            native_->AskForFrame()) {
            state_ = State::AwaitingFrame;
            Wait(kFrameWaitMs);
            return;
        }
        PrepareMapping();
    } else {
        native_->Unshade();  // shown again by its sphere: rolled up, it would still show nothing
    }
    if (widget_->windowState() & Qt::WindowMinimized)
        widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
    widget_->show();
}

void Window::FrameLearnt() {
    if (state_ != State::AwaitingFrame) return;
    timer_.stop();
    state_ = State::Hidden;
    Show();
    if (std::exchange(frontAfterShowing_, false)) BringToFront();
}

void Window::MakeWhereShown() {
    const QPoint client = std::exchange(firstShowing_, false) ? FirstShowingPlace() : *leftAt_;
    // No place asked later is taken: where the frame is not known yet, centred by the client size.
    placedWithoutFrame_ = false;
    const QMargins frame = native_->Frame().value_or(QMargins());
    native_->Remake(client - QPoint(frame.left(), frame.top()));
    WatchScreen();  // a window made anew
    native_->Attach(this);
    movedWhileHidden_ = false;
    if (native_->Frame()) wanted_ = client;
}

void Window::PrepareMapping() {
    if (style_.framed && native_->PlacesOnlyWhereMade() && (firstShowing_ || leftAt_)) {
        MakeWhereShown();
    } else if (firstShowing_) {
        PlaceOnFirstShowing();
    } else if (leftAt_) {
        // A window manager may put a hidden window's client elsewhere (mutter
        // at its frame's corner): the native window goes back to where it was
        // left. Qt does not hear of every such move where a logical pixel is
        // more than a device one: the X server is asked there.
        const bool moved = std::exchange(movedWhileHidden_, false) ||
                           (!PlacesAreLogical() && native_->ClientPosition() != leftAt_);
        if (moved) PutAt(*leftAt_);
        wanted_ = PlacesAreLogical() ? widget_->geometry().topLeft() : *leftAt_;
    }
    if (!carriesEntry_) native_->SetSkipTaskbar();
    taskbarAsks_ = 0;
    if (style_.framed) {
        native_->ClearOwnFrame();
        ownFrameSet_ = false;
    }
    native_->SetMotifHints(WindowMotifHints(style_, MappingScreenSized()));
    if (native_->Managed()) {
        state_ = State::AwaitingMapping;
    } else {
        wanted_.reset();
        state_ = State::Placed;
    }
}

void Window::OwnFrameChanged(bool set) {
    ownFrameSet_ = set;
    if (!set) return;
    if (state_ == State::AwaitingFrame) {
        native_->LearnFrame();
        FrameLearnt();
    } else if (state_ == State::AwaitingOwnFrame) {
        timer_.stop();
        AfterMapping();
    }
}

void Window::Mapped() {
    if (state_ != State::AwaitingMapping) return;
    // Some window managers map the client before they have framed and
    // placed it; what they did is known once they have set its frame extents.
    if (style_.framed && !ownFrameSet_) {
        state_ = State::AwaitingOwnFrame;
        Wait(kOwnFrameWaitMs);
        return;
    }
    AfterMapping();
}

void Window::AfterMapping() {
    state_ = State::Placed;
    native_->SetMotifHints(WindowMotifHints(style_, false));
    if (!carriesEntry_) native_->KeepOffTaskbar();
    if (std::exchange(activateOnMapping_, false)) native_->Activate();
    if (style_.framed) native_->LearnFrame();
    if (std::exchange(placedWithoutFrame_, false) && native_->Frame()) {
        // Centred by the client size at the mapping; now the frame is known.
        wanted_ = FirstShowingPlace();
    }
    if (!style_.framed && wanted_) home_ = wanted_;
    // Some window managers push a re-shown window fully onto the screen; it
    // goes back to where the player left it.
    const std::optional<QPoint> actual = native_->ClientPosition();
    if (wanted_ && actual && *actual != *wanted_) {
        AskForPlace(*actual, *wanted_);
        // A compositor's X window manager (weston's) may frame a window before the compositor has
        // taken in its surface; it then shows and places the window only when it next hears from
        // it, and a main menu drawn once says nothing more: it is asked again, as after a move.
        if (home_) StartHoming();
    }
    wanted_.reset();
}

void Window::AskForPlace(QPoint actual, QPoint wanted) {
    asked_ = wanted;
    if (native_->MoveAsPlayer(wanted)) return;
    // What Qt will hear, so that the move is not dropped.
    widget_->setGeometry(QRect(LogicalPlace(actual), widget_->size()));
    PutAt(wanted);
}

void Window::BringToFront() {
    widget_->raise();
    widget_->activateWindow();  // deferred by Qt until a window being shown is mapped
    if (state_ == State::AwaitingFrame) {
        frontAfterShowing_ = true;
        return;
    }
    if (!widget_->isVisible()) return;
    if (state_ == State::AwaitingMapping)
        activateOnMapping_ = true;
    else
        native_->Activate();
}

void Window::Moved(bool spontaneous) {
    // Only the window manager moves a hidden window by itself; the program's own moves stand.
    if (spontaneous && asked_ && native_->ClientPosition() == asked_) asked_.reset();
    if (!widget_->isVisible()) {
        movedWhileHidden_ = spontaneous;
        return;
    }
    // A window without a frame cannot be moved; a window manager that moves
    // it anyway (KWin ignores the Motif functions) sees it go back once the
    // player lets go.
    if (!spontaneous || !home_) return;
    if (state_ == State::Homing) {
        if (!awaitingRelease_) Configured();
    } else if (state_ == State::Placed && (!PlacesAreLogical() || widget_->geometry().topLeft() != *home_)) {
        StartHoming();
        GoHome();
    }
}

void Window::Configured() {
    if (state_ != State::Homing || awaitingRelease_) return;
    // Back home ends the homing; anything else waits for the player to let go, or the next asking.
    const std::optional<QPoint> place = native_->ClientPosition();
    if (place && home_ && *place == *home_) {
        timer_.stop();
        state_ = State::Placed;
    }
}

void Window::StartHoming() {
    if (state_ == State::Homing) return;
    state_ = State::Homing;
    homingAsks_ = 0;
    awaitingRelease_ = false;
    Wait(kHomingFirstMs);
}

void Window::GoHome() {
    // The X server's word: a window manager may tell Qt a place inside its frame (weston's does).
    const QPoint place = native_->ClientPosition().value_or(CurrentPlace());
    if (!home_ || !widget_->isVisible() || place == *home_ || homingAsks_ >= kHomingAsks) {
        timer_.stop();
        state_ = State::Placed;
        return;
    }
    // A drag by the window manager ends with the player's release; the input watch says when.
    if (native_->ButtonDown()) {
        awaitingRelease_ = true;
        Wait(kHomingLongestMs);  // where no release is heard
        return;
    }
    awaitingRelease_ = false;
    AskForPlace(place, *home_);
    Wait(std::min(kHomingFirstMs << std::min(homingAsks_, 4), kHomingLongestMs));
    ++homingAsks_;
}

void Window::ButtonReleased() {
    asked_.reset();  // the player may have moved the window since
    if (state_ == State::Homing && awaitingRelease_) GoHome();
}

void Window::TaskbarStateChanged() {
    if (carriesEntry_ || !widget_->isVisible() || state_ == State::AwaitingMapping) return;
    if (taskbarAsks_++ < kTaskbarAsks) native_->KeepOffTaskbar();
}

void Window::WaitRanOut() {
    switch (state_) {
        case State::AwaitingFrame:
            // The window manager did not answer: centred by the client size, by the outer size once mapped.
            state_ = State::Hidden;
            Show();
            if (std::exchange(frontAfterShowing_, false)) BringToFront();
            break;
        case State::AwaitingOwnFrame:
            AfterMapping();
            break;
        case State::Homing:
            GoHome();
            break;
        default:
            break;
    }
}

void Window::Hide() {
    // The X server's word where the window manager may tell Qt a place inside its frame (weston's).
    if (widget_->isVisible())
        leftAt_ = native_->PlacesOnlyWhereMade() ? native_->ClientPosition().value_or(CurrentPlace())
                                                 : CurrentPlace();
    asked_.reset();
    movedWhileHidden_ = false;
    minimisedUnheard_ = false;
    frontAfterShowing_ = false;
    activateOnMapping_ = false;
    timer_.stop();
    state_ = State::Hidden;
    widget_->hide();
}

}  // namespace desktop
