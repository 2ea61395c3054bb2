#include "desktop/Group.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "desktop/Rules.h"
#include "desktop/Window.h"
#include "desktop/X11Desktop.h"
#include "desktop/X11Events.h"

namespace desktop {
namespace {

// How often the window given the keyboard once a window manager has arrived is asked for again.
constexpr int kArrivalAsks = 5;

// Tells of every key or button the player presses in one of the program's windows, and keeps every
// dialog (the error boxes: a handler's, a launch's, the start-up's) off the taskbar: the program's one
// entry stays its only one. A dialog is seen as it is shown, before its native window is mapped.
class InputWatch : public QObject {
public:
    explicit InputWatch(std::function<void()> pressed) : pressed_(std::move(pressed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) pressed_();
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
                x11::SetSkipTaskbar(dialog);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> pressed_;
};

}  // namespace

Group::Group() {
    // Once the player has used the restored windows, the main window is theirs to activate.
    if (qApp) {
        inputWatch_ = new InputWatch([this] { PlayerPressed(); });
        qApp->installEventFilter(inputWatch_);
    }
    // The active window is heard of as the window manager names it: Qt tells of the program going
    // inactive only a while later, not at all when the player comes back at once.
    if (x11::Available()) X11Events::Instance().OnActiveWindow([this](bool ours) { ProgramActive(ours); });
    if (x11::Available())
        X11Events::Instance().OnWindowManager(
            [this](X11Events::ManagerNews news) { WindowManagerChanged(news); });
}

Group::~Group() {
    if (x11::Available()) X11Events::Instance().OnActiveWindow(nullptr);
    if (x11::Available()) X11Events::Instance().OnWindowManager(nullptr);
    Stop();
    delete inputWatch_;  // Qt drops a destroyed filter
}

void Group::Add(Window& window) {
    window.JoinGroup(this, windows_.empty());
    windows_.push_back(&window);
}

void Group::Clear() {
    leftFrom_ = nullptr;
    heldSinceArrival_ = nullptr;
    recentlyActive_.clear();
    hiddenByMinimise_.clear();
    heldActive_ = nullptr;
    windows_.clear();
}

void Group::StartUpPainted() { ProbeFrame(nullptr); }

void Group::ProbeFrame(Window* showing) {
    Window* main = Main();
    if (!main || main == showing || !main->Widget()->isVisible()) return;
    x11::ProbeFrameExtents(WindowMotifHints({.framed = true, .closable = true}, false), main->Widget(),
                           [] { X11Events::Instance().FrameLearnt(); });
}

void Group::StartUpLoaded() {
    // A connection of its own to the X server: made after the first frame, not before it.
    x11::WatchPagerRequests([this] {
        for (Window* window : windows_) window->ButtonReleased();
    });
}

void Group::Stop() { x11::StopWatchingPagerRequests(); }

Window* Group::Of(QWidget* widget) const {
    const auto found =
        std::find_if(windows_.begin(), windows_.end(), [&](Window* w) { return w->Widget() == widget; });
    return found == windows_.end() ? nullptr : *found;
}

void Group::Closed(Window& window) {
    const bool wasActive = window.Widget()->isActiveWindow();
    window.Hide();
    // Some window managers give the focus to the main window even when another
    // of ours lies above it: the program chooses the next window itself.
    if (wasActive) ActivateTopmostWindow();
}

void Group::ProgramActive(bool active) {
    // A minimised program comes back by its restore, which gives the keyboard back itself.
    const Window* main = Main();
    if (active || returning_ || !main || (main->Widget()->windowState() & Qt::WindowMinimized) ||
        !hiddenByMinimise_.empty())
        return;
    returning_ = true;
    leftFrom_ = recentlyActive_.empty() ? nullptr : recentlyActive_.back();
}

void Group::Activated(Window& window) {
    Window* main = Main();
    // Only the main window has a taskbar entry, so only it is in a window manager's Alt+Tab list: the
    // keyboard's way back from another program leads there. The window of ours that had the keyboard
    // gets it back, as after a restore; a click on the main menu (a button, not a key) keeps it there.
    const bool returned = std::exchange(returning_, false);
    if (returned && &window == main && leftFrom_ && leftFrom_ != main && leftFrom_->Widget()->isVisible() &&
        !(main->Widget()->windowState() & Qt::WindowMinimized) && hiddenByMinimise_.empty() &&
        x11::LastPressWasKey().value_or(false)) {
        Window* back = std::exchange(leftFrom_, nullptr);
        std::erase(recentlyActive_, &window);
        recentlyActive_.push_back(&window);
        stackingWhenActivated_ = x11::StackingOrder();
        x11::TakePagerRequest(main->Widget());
        HoldActive(back);
        return;
    }
    Window* before = recentlyActive_.empty() ? nullptr : recentlyActive_.back();
    std::erase(recentlyActive_, &window);
    recentlyActive_.push_back(&window);
    std::vector<WId> stackingBefore = std::exchange(stackingWhenActivated_, x11::StackingOrder());
    // The taskbar entry is the main window's: a taskbar asks the window manager to activate it when
    // another window of the program is active. The program's entry then minimises the program, as it
    // does when the main window is active. The window manager's own activations come unasked.
    const bool askedByPager = main && x11::TakePagerRequest(main->Widget());
    if (&window == main && askedByPager && before && before != &window && before->Widget()->isVisible()) {
        // The window manager has raised the main window already: the windows go back in the order
        // they had before the click. The window that was active lies on top: a window manager that
        // focuses a clicked window before raising it lists the old order at its activation.
        const WId beforeId = before->Widget()->winId();
        std::erase(stackingBefore, beforeId);
        stackingBefore.push_back(beforeId);
        stackingBeforeEntryClick_ = std::move(stackingBefore);
        window.Widget()->showMinimized();
        return;
    }
    // After a restore the window manager activates the main window, before the window that was on
    // top and (xfwm4) once more after it, and now and then after an error box: the window the program
    // gave the keyboard to is asked for again each time. A key or button
    // pressed since, also one the window manager took for itself (Alt+Tab, a click that focuses a
    // window before the window hears of it), makes this activation the player's.
    if (heldActive_ && x11::TakePress().value_or(false)) heldActive_ = nullptr;
    if (heldActive_ && &window == main && heldActive_ != main && heldActive_->Widget()->isVisible())
        heldActive_->BringToFront();
}

Window* Group::TopmostWindow() const {
    std::vector<WId> shown, recent;
    for (Window* window : windows_) {
        const QWidget* widget = window->Widget();
        if (widget->isVisible() && !(widget->windowState() & Qt::WindowMinimized))
            shown.push_back(widget->winId());
    }
    for (Window* window : recentlyActive_) recent.push_back(window->Widget()->winId());
    const std::optional<WId> top = TopmostOf(shown, x11::StackingOrder(), recent);
    if (!top) return nullptr;
    for (Window* window : windows_)
        if (window->Widget()->winId() == *top) return window;
    return nullptr;
}

void Group::ActivateTopmostWindow() {
    if (Window* top = TopmostWindow()) top->BringToFront();
}

void Group::WindowManagerChanged(X11Events::ManagerNews news) {
    using News = X11Events::ManagerNews;
    if (news == News::NoneActive) {
        // mutter names no window active a moment after it has taken the windows in, and then now and
        // then also after it has activated the one asked for: asked again, a few times, until the
        // player presses a key or a button.
        if (heldSinceArrival_ && x11::TakePress().value_or(false)) heldSinceArrival_ = nullptr;
        if (heldSinceArrival_ && heldSinceArrival_->Widget()->isVisible() && arrivalAsks_++ < kArrivalAsks)
            heldSinceArrival_->BringToFront();
        return;
    }
    if (news == News::Arrived) managerArriving_ = true;
    if (!managerArriving_) return;
    // Without a window manager the program gave the keyboard itself; one that starts takes the input
    // focus to a window of its own (openbox) or names no window active (mutter).
    const std::vector<WId> stacking = x11::StackingOrder();
    for (Window* window : windows_)
        if (window->Widget()->isVisible() &&
            std::find(stacking.begin(), stacking.end(), window->Widget()->winId()) == stacking.end())
            return;
    managerArriving_ = false;
    Window* top = TopmostWindow();
    if (!top) return;
    HoldActive(top);
    heldSinceArrival_ = top;
    arrivalAsks_ = 0;
}

void Group::StateChanged(Window& window) {
    // The windows are of fixed size: one maximised or made full screen (a compositor does so on the
    // maximise box of the title bar Qt draws for its Wayland windows) goes back to normal at once.
    if (window.Widget()->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        window.BackToNormalSize();
        return;
    }
    const bool minimised = window.Widget()->windowState() & Qt::WindowMinimized;
    if (&window == Main()) {
        if (minimised)
            MinimiseProgram(stackingBeforeEntryClick_.empty() ? x11::StackingOrder()
                                                              : std::exchange(stackingBeforeEntryClick_, {}));
        else
            RestoreProgram();
        return;
    }
    // A secondary window has no taskbar entry of its own: a window manager
    // that iconifies one anyway minimises the whole program instead.
    if (minimised) {
        QWidget* widget = window.Widget();
        QTimer::singleShot(0, widget, [this, widget] {
            widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
            if (Window* main = Main()) main->Widget()->showMinimized();
        });
    }
}

void Group::MinimiseProgram(const std::vector<WId>& stacking) {
    heldActive_ = nullptr;
    returning_ = false;
    if (!hiddenByMinimise_.empty()) return;
    auto depth = [&](Window* window) {
        const auto found = std::find(stacking.begin(), stacking.end(), window->Widget()->winId());
        return found - stacking.begin();
    };
    for (Window* window : windows_)
        if (window == Main() || window->Widget()->isVisible()) hiddenByMinimise_.push_back(window);
    std::stable_sort(hiddenByMinimise_.begin(), hiddenByMinimise_.end(),
                     [&](Window* a, Window* b) { return depth(a) < depth(b); });
    for (Window* window : hiddenByMinimise_)
        if (window != Main()) window->Hide();
}

void Group::RestoreProgram() {
    if (hiddenByMinimise_.empty()) return;
    const std::vector<Window*> order = std::move(hiddenByMinimise_);
    hiddenByMinimise_.clear();
    for (Window* window : order)
        if (window != Main()) window->Show();
    for (Window* window : order) window->Widget()->raise();
    if (Main())
        x11::TakePagerRequest(Main()->Widget());  // the restoring click's request is the restore's own
    HoldActive(order.back());
}

void Group::HoldActive(Window* window) {
    window->BringToFront();
    x11::TakePress();  // the press that led here (the restoring click, the box's OK) is not the player's next
    heldActive_ = window;
}

void Group::ErrorBoxClosed(QWidget* before) {
    // The window manager may pick another window once the box has gone, also after the program's
    // request (xfwm4 now and then gives the main window the keyboard then): until the player presses
    // a key or button, an activation of the main window brings that window back, as after a restore.
    if (Window* window = before ? Of(before) : nullptr; window && before->isVisible()) {
        HoldActive(window);
    } else if (before && before->isVisible()) {
        before->raise();
        before->activateWindow();
    } else {
        ActivateTopmostWindow();
    }
}

}  // namespace desktop
