// A window's placement fed the events the X server sends under each window manager, as they were
// seen there: where the window ends, in which state, and what the program asked of the window
// manager on the way. No display server: a stand-in window manager answers.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/Native.h"
#include "desktop/Rules.h"
#include "desktop/Window.h"

namespace {

using desktop::Window;
using State = Window::State;

// What the window manager of a row offers and does.
struct Manager {
    bool managed = true;          // the X server reports the mapping
    bool answersRequest = false;  // sets the frame on an unmapped window asked for it
    bool probes = false;          // no request: the start-up's probe is out
    QMargins frame;               // the frame it gives a framed window
    int refusedAsks = 0;          // moves it refuses at first (a compositor late to take a window in)
};

class StandInManager : public desktop::Native {
public:
    StandInManager(QWidget* widget, Manager manager) : widget_(widget), manager_(manager) {}

    bool Managed() const override { return manager_.managed; }
    bool DevicePlaces() const override { return true; }
    void Attach(Window*) override {}
    std::optional<QMargins> Frame() override { return known_; }
    bool AskForFrame() override { return manager_.answersRequest || manager_.probes; }
    void LearnFrame() override {
        if (!known_ && ownFrame_) known_ = ownFrame_;
    }
    void ClearOwnFrame() override { ownFrame_.reset(); }
    std::optional<QPoint> ClientPosition() override { return at_.value_or(widget_->geometry().topLeft()); }
    void PlaceNative(QPoint place) override { at_ = place; }
    bool MoveAsPlayer(QPoint place) override {
        asks.push_back(place);
        if (manager_.refusedAsks > 0)
            --manager_.refusedAsks;
        else
            at_ = place;
        return true;
    }
    void SetSkipTaskbar() override { ++skipTaskbar; }
    void KeepOffTaskbar() override {}
    void SetMotifHints(const desktop::MotifHints&) override {}
    void Unshade() override { shaded = false; }
    bool Activate() override {
        ++activations;
        return true;
    }
    bool ButtonDown() override { return buttonDown; }

    // What the window manager does, each followed by its event where it sends one.
    void FramesWindow() { ownFrame_ = manager_.frame; }
    void FramesProbe() { known_ = manager_.frame; }
    void PutsAt(QPoint place) { at_ = place; }

    std::vector<QPoint> asks;
    int skipTaskbar = 0;
    int activations = 0;
    bool buttonDown = false;
    bool shaded = false;  // the player rolled the window up by its title bar

private:
    QWidget* widget_;
    Manager manager_;
    std::optional<QMargins> known_;
    std::optional<QMargins> ownFrame_;
    std::optional<QPoint> at_;
};

enum class Event {
    Show,         // the model shows the window and brings it to the front
    Hide,         // the player closed it
    FrameSet,     // the window manager set the window's frame extents
    ProbeFramed,  // it framed the start-up's probe
    Mapped,
    PushedOnScreen,  // it put the mapped client elsewhere than asked (25, 25)
    Dragged,         // the player drags the window with the window manager's own move (button held)
    Released,        // and lets go
    Configured,      // it placed the window (or refused to move it) and said so
    WaitRunsOut,     // nothing came within the state's bounded wait
};

struct PlacementRow {
    const char* seen;
    Manager manager;
    bool framed;
    std::vector<Event> events;
    State state;
    bool atCentre;  // the client ends centred by its outer size
    int asks;       // moves the program asked of the window manager
    int activations;
};

constexpr QMargins kOpenbox(1, 20, 1, 1), kKwin(0, 41, 0, 0), kMutter(0, 37, 0, 0), kXfwm4(4, 28, 4, 4);

void Feed(Window& window, QWidget& widget, StandInManager& wm, Event event) {
    switch (event) {
        case Event::Show:
            window.Show();
            window.BringToFront();
            break;
        case Event::Hide:
            window.Hide();
            break;
        case Event::FrameSet:
            wm.FramesWindow();
            window.OwnFrameChanged(true);
            break;
        case Event::ProbeFramed:
            wm.FramesProbe();
            window.FrameLearnt();
            break;
        case Event::Mapped:
            window.Mapped();
            break;
        case Event::PushedOnScreen:
            wm.PutsAt({25, 25});
            break;
        case Event::Dragged:
            wm.buttonDown = true;
            wm.PutsAt({40, 60});
            widget.move(40, 60);
            window.Moved(true);
            break;
        case Event::Released:
            wm.buttonDown = false;
            window.ButtonReleased();
            break;
        case Event::Configured:
            window.Configured();
            break;
        case Event::WaitRunsOut:
            window.WaitRanOut();
            break;
    }
}

QPoint Centre(const QSize& client, const QMargins& frame) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return desktop::CenteredPosition(screen, client.grownBy(frame)) + QPoint(frame.left(), frame.top());
}

TEST(Placement, EachWindowManagersEventsLeadTheWindowToItsPlace) {
    using E = Event;
    const Manager openbox{.answersRequest = true, .frame = kOpenbox};
    const Manager xfwm4{.answersRequest = true, .frame = kXfwm4};
    const Manager mutter{.answersRequest = true, .frame = kMutter};
    const Manager kwin{.probes = true, .frame = kKwin};
    const Manager silent{.answersRequest = true, .frame = kOpenbox};
    const Manager late{.frame = {}, .refusedAsks = 2};
    const Manager none{.frame = {}};
    const Manager offscreen{.managed = false};
    // clang-format off
    const std::vector<PlacementRow> rows = {
        // seen                                                                   manager  framed  events
        //     state  centred  asks  activations
        {"openbox: answers the request before the mapping, frames before mapping", openbox, true,
         {E::Show, E::FrameSet, E::FrameSet, E::Mapped}, State::Placed, true, 0, 1},
        {"xfwm4: maps the window before it frames it", xfwm4, true,
         {E::Show, E::FrameSet, E::Mapped, E::FrameSet}, State::Placed, true, 0, 1},
        {"xfwm4: the frame never comes after the mapping", xfwm4, true,
         {E::Show, E::FrameSet, E::Mapped, E::WaitRunsOut}, State::Placed, true, 0, 1},
        {"mutter: frames at the mapping, after the request's answer", mutter, true,
         {E::Show, E::FrameSet, E::FrameSet, E::Mapped}, State::Placed, true, 0, 1},
        {"kwin: no request; the probe tells the frame, the window is framed after its mapping", kwin, true,
         {E::Show, E::ProbeFramed, E::Mapped, E::FrameSet}, State::Placed, true, 0, 1},
        {"kwin: the probe framed before the first showing", kwin, true,
         {E::ProbeFramed, E::Show, E::Mapped, E::FrameSet}, State::Placed, true, 0, 1},
        {"a window manager that never answers: centred by the client, then moved by the outer size", silent, true,
         {E::Show, E::WaitRunsOut, E::FrameSet, E::Mapped}, State::Placed, true, 1, 1},
        {"a shown window waits for its frame", openbox, true,
         {E::Show}, State::AwaitingFrame, false, 0, 0},
        {"and is mapped once it has it", openbox, true,
         {E::Show, E::FrameSet}, State::AwaitingMapping, true, 0, 0},
        {"a framed window hidden before its frame came is not shown", openbox, true,
         {E::Show, E::Hide, E::FrameSet}, State::Hidden, false, 0, 0},
        {"xfwm4 pushes the mapped window onto the screen: asked back", xfwm4, true,
         {E::Show, E::FrameSet, E::Mapped, E::PushedOnScreen, E::FrameSet}, State::Placed, true, 1, 1},
        {"the main menu on openbox: placed where mapped", openbox, false,
         {E::Show, E::Mapped}, State::Placed, true, 0, 1},
        {"kwin lets the player drag the main menu: it goes back once let go", kwin, false,
         {E::Show, E::Mapped, E::Dragged, E::Configured, E::Released, E::Configured}, State::Placed, true, 1, 1},
        {"and not while the button is held", kwin, false,
         {E::Show, E::Mapped, E::Dragged, E::Configured}, State::Homing, false, 0, 1},
        {"a late window manager refuses the first moves: asked again until it is home", late, false,
         {E::Show, E::PushedOnScreen, E::Mapped, E::Configured, E::WaitRunsOut, E::Configured, E::WaitRunsOut,
          E::Configured}, State::Placed, true, 3, 1},
        {"no window manager: the X server maps the window where it was put", none, false,
         {E::Show, E::Mapped}, State::Placed, true, 0, 1},
        {"offscreen and Wayland: Qt places the window, nothing is awaited", offscreen, true,
         {E::Show}, State::Placed, true, 0, 1},
    };
    // clang-format on
    for (const PlacementRow& row : rows) {
        QWidget widget(nullptr, Qt::Window);
        widget.setFixedSize(300, 200);
        auto owned = std::make_unique<StandInManager>(&widget, row.manager);
        StandInManager& wm = *owned;
        Window window(&widget, {.framed = row.framed, .closable = true, .centred = true}, std::move(owned));
        for (const Event event : row.events) Feed(window, widget, wm, event);
        EXPECT_EQ(window.Current(), row.state) << row.seen;
        const QPoint centre = Centre(widget.size(), row.framed ? row.manager.frame : QMargins());
        EXPECT_EQ(wm.ClientPosition() == centre, row.atCentre)
            << row.seen << ": at " << wm.ClientPosition()->x() << "," << wm.ClientPosition()->y();
        EXPECT_EQ(int(wm.asks.size()), row.asks) << row.seen;
        EXPECT_EQ(wm.activations, row.activations) << row.seen;
        EXPECT_EQ(wm.skipTaskbar > 0, row.state != State::Hidden && row.state != State::AwaitingFrame)
            << row.seen << ": a secondary window is kept off the taskbar at each mapping";
    }
}

TEST(Placement, AReShownWindowGoesBackWhereTheWindowManagerMovedItFrom) {
    // mutter puts a hidden window's client at its frame's corner: 37 pixels up at every cycle.
    QWidget widget(nullptr, Qt::Window);
    widget.setFixedSize(300, 200);
    auto owned = std::make_unique<StandInManager>(&widget, Manager{.answersRequest = true, .frame = kMutter});
    StandInManager& wm = *owned;
    Window window(&widget, {.framed = true, .closable = true, .centred = true}, std::move(owned));
    for (const Event event : {Event::Show, Event::FrameSet, Event::Mapped, Event::FrameSet})
        Feed(window, widget, wm, event);
    const QPoint left = *wm.ClientPosition();
    for (int cycle = 0; cycle < 3; ++cycle) {
        window.Hide();
        widget.move(widget.pos() - QPoint(0, 37));
        window.Moved(true);
        for (const Event event : {Event::Show, Event::Mapped, Event::FrameSet})
            Feed(window, widget, wm, event);
        EXPECT_EQ(*wm.ClientPosition(), left) << "cycle " << cycle;
    }
}

TEST(Placement, AWindowRolledUpByThePlayerIsUnrolledWhenShownAgain) {
    // xfwm4 keeps a shaded window shaded while it is open and through its close.
    QWidget widget(nullptr, Qt::Window);
    widget.setFixedSize(300, 200);
    auto owned = std::make_unique<StandInManager>(&widget, Manager{.answersRequest = true, .frame = kXfwm4});
    StandInManager& wm = *owned;
    Window window(&widget, {.framed = true, .closable = true, .centred = true}, std::move(owned));
    for (const Event event : {Event::Show, Event::FrameSet, Event::Mapped, Event::FrameSet})
        Feed(window, widget, wm, event);
    wm.shaded = true;
    Feed(window, widget, wm, Event::Show);
    EXPECT_FALSE(wm.shaded) << "shown by its sphere while open";
    EXPECT_EQ(window.Current(), State::Placed);
    wm.shaded = true;
    window.Hide();
    EXPECT_TRUE(wm.shaded) << "the close leaves the window manager's state alone";
    Feed(window, widget, wm, Event::Show);
    EXPECT_FALSE(wm.shaded) << "shown again after a close";
    EXPECT_EQ(window.Current(), State::AwaitingMapping);
}

}  // namespace
