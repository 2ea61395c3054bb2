// The states a window system gives the program's windows against their fixed size and the program's
// own minimising: a maximised window goes back to normal; a window a Wayland compositor minimised
// (it never says so, nor restores it on request) shows again when it is asked to. On the offscreen
// platform, with the display server of Qt's Wayland platform and one that takes state requests as
// X11's window managers do.
#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/NullNative.h"
#include "desktop/Rules.h"
#include "desktop/Screens.h"
#include "desktop/Window.h"

namespace {

using desktop::Window;

class StateRequestsTaken : public desktop::NullNative {
public:
    bool TakesStateRequests() const override { return true; }
};

// Counts the times the window was hidden, as Qt's Wayland platform then drops its surface.
class Hidings : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) ++count;
        return false;
    }
};

struct Case {
    const char* name;
    bool takesStateRequests;
};

class WindowStates : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        widget_ = std::make_unique<QWidget>(nullptr, Qt::Window);
        widget_->setFixedSize(200, 100);
        std::unique_ptr<desktop::Native> native;
        if (GetParam().takesStateRequests)
            native = std::make_unique<StateRequestsTaken>();
        else
            native = std::make_unique<desktop::NullNative>();
        window_ =
            new Window(widget_.get(), {.framed = true, .closable = true, .centred = true}, std::move(native));
        window_->CreateNative();
        window_->Show();
        widget_->installEventFilter(&hidings_);
    }
    std::unique_ptr<QWidget> widget_;
    Window* window_ = nullptr;  // the widget's child
    Hidings hidings_;
};

TEST_P(WindowStates, AMaximisedWindowGoesBackToNormalAndStaysShown) {
    for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        widget_->setWindowState(state);
        window_->BackToNormalSize();
        EXPECT_EQ(widget_->windowState() & ~Qt::WindowActive, Qt::WindowNoState) << state;
        EXPECT_TRUE(widget_->isVisible()) << state;
        EXPECT_EQ(widget_->size(), QSize(200, 100)) << state;
    }
    // Where the window system takes a request to restore it, that is all; elsewhere it is shown anew,
    // since it cannot draw at its own size while maximised.
    EXPECT_EQ(hidings_.count, GetParam().takesStateRequests ? 0 : 2);
}

TEST_P(WindowStates, AWindowMinimisedUnheardIsShownAnewWhenAskedFor) {
    // What the title bar Qt draws on a Wayland compositor asks for.
    widget_->windowHandle()->setWindowState(Qt::WindowMinimized);
    widget_->windowHandle()->setWindowState(Qt::WindowNoState);  // Qt's own at once: nothing is heard
    window_->Show();
    EXPECT_TRUE(widget_->isVisible());
    EXPECT_EQ(widget_->windowHandle()->windowStates(), Qt::WindowNoState);
    EXPECT_EQ(hidings_.count, GetParam().takesStateRequests ? 0 : 1);
    // Once back, a further showing only raises it.
    window_->Show();
    EXPECT_EQ(hidings_.count, GetParam().takesStateRequests ? 0 : 1);
}

TEST_P(WindowStates, AWindowClosedWhileMinimisedUnheardIsShownOnce) {
    widget_->windowHandle()->setWindowState(Qt::WindowMinimized);
    widget_->windowHandle()->setWindowState(Qt::WindowNoState);
    window_->Hide();
    window_->Show();
    EXPECT_TRUE(widget_->isVisible());
    EXPECT_EQ(hidings_.count, 1);
}

INSTANTIATE_TEST_SUITE_P(, WindowStates,
                         testing::Values(Case{"QtWayland", false}, Case{"TakingStateRequests", true}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A window manager that takes a framed window's place only from where it was made, showing the
// frame's corner there, and keeps no place asked later (weston's X window manager).
class PlacedWhereMade : public desktop::NullNative {
public:
    explicit PlacedWhereMade(QMargins frame) : frame_(frame) {}
    bool PlacesOnlyWhereMade() const override { return true; }
    void Remake(QPoint framePlace) override {
        made.push_back(framePlace);
        client_ = framePlace + QPoint(frame_.left(), frame_.top());
    }
    std::optional<QMargins> Frame() override { return frame_; }
    std::optional<QPoint> ClientPosition() override { return client_; }
    void PlaceNative(QPoint place) override { asked.push_back(place); }
    void Moved(QPoint by) { client_ = client_.value_or(QPoint()) + by; }  // the player's move
    std::vector<QPoint> made, asked;

private:
    QMargins frame_;
    std::optional<QPoint> client_;
};

TEST(MadeWhereShown, EachShowingMakesTheWindowWithItsFrameAtItsPlace) {
    QWidget widget(nullptr, Qt::Window);
    widget.setFixedSize(200, 100);
    const QMargins frame(6, 27, 6, 6);
    auto owned = std::make_unique<PlacedWhereMade>(frame);
    PlacedWhereMade& native = *owned;
    Window window(&widget, {.framed = true, .closable = true, .centred = true}, std::move(owned));
    window.CreateNative();
    window.Show();
    // Centred by the outer size.
    const QPoint centred = desktop::CenteredPosition(desktop::WorkScreenRect(), QSize(212, 133));
    ASSERT_EQ(native.made.size(), 1u);
    EXPECT_EQ(native.made.back(), centred);
    // Moved by the player, then closed and shown again, over and over: made where it was left.
    native.Moved(QPoint(-50, 40));
    for (int showing = 0; showing < 3; ++showing) {
        window.Hide();
        window.Show();
        ASSERT_EQ(native.made.size(), 2u + showing);
        EXPECT_EQ(native.made.back(), centred + QPoint(-50, 40)) << showing;
        EXPECT_EQ(native.ClientPosition(), centred + QPoint(-50 + 6, 40 + 27)) << showing;
    }
    EXPECT_TRUE(native.asked.empty());  // no place asked that the window manager would not take
}

}  // namespace
