// The speed button: its states and their transitions, the clicks that mouse
// gestures fire, and how it looks in each state, flat and as a push button.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QEnterEvent>

#include "controls/TImage.h"
#include "controls/TSpeedButton.h"
#include "graphics/Bevel.h"
#include "tests/unit/ModelTestSupport.h"

namespace {

using State = TSpeedButton::State;

// All points are window coordinates in a form of 160 by 60. kBox covers x 20 to 139 and y 10 to
// 49, so kAlsoInside at (130, 45) is still on the button, while kOutside at (5, 5) misses it but
// stays inside the window. A move to kOutside therefore leaves the button without leaving the
// form.
const QRect kBox(20, 10, 120, 40);
const QPoint kInside(60, 30), kOutside(5, 5), kAlsoInside(130, 45);

ElementDesc Button(bool flat) {
    ElementDesc desc = ElementIn(ElementKind::TSpeedButton, "SpeedButton1", kBox);
    desc.Caption = "Fly Jetpack";
    desc.Flat = flat;
    // With ParentFont off the caption keeps this font. Pure red matters to the pixel checks: on a
    // black ground even smoothed glyph edges have no green or blue, so the caption can be told
    // from edges and faces.
    desc.ParentFont = false;
    desc.Font = {.Name = "Arial", .Height = -19, .Style = fsBold, .Color = clRed, .Charset = ANSI_CHARSET};
    desc.OnClick = "SpeedButton1Click";
    return desc;
}

// The pointer comes into the window without moving, as when a window that covered it goes away.
void EnterWindow(QWidget* w, QPoint at) {
    // The event carries the position as a local, a window and a global point, and no mouse move
    // follows it, so the button has to take its hover state from the enter event alone. sendEvent
    // delivers at once and does not take ownership, which is why the event can live on the stack.
    QEnterEvent enter(QPointF(at), QPointF(w->mapToGlobal(at)), QPointF(w->mapToGlobal(at)));
    QApplication::sendEvent(w, &enter);
}

// A black window with one button whose handler counts and looks at the window.
struct ButtonWindow {
    // The handler captures this, so a ButtonWindow must stay where it was built and not be copied
    // or moved. The button pointer is set before the handler is bound, because the handler reads
    // the state through it.
    explicit ButtonWindow(bool flat) : form(TestDescription(160, 60, {Button(flat)})) {
        button = dynamic_cast<TSpeedButton*>(form.FindControl("SpeedButton1"));
        form.BindHandlers({{"SpeedButton1Click", [this](TObject*) {
                                ++clicks;
                                stateInHandler = button->ButtonState();
                                imageInHandler = form.GetFormImage();
                            }}});
    }
    QImage Image() { return form.GetFormImage(); }

    TestForm form;
    // Borrowed from the form, which holds the control; use it only while the form lives.
    TSpeedButton* button = nullptr;
    int clicks = 0;
    // Starts as Pressed, a value the handler is not expected to see, so a test that expects Up
    // cannot pass when the handler did not run.
    State stateInHandler = State::Pressed;
    QImage imageInHandler;
};

// The steps form one long session on a single window: each starts in the state the step before it
// left, so inserting, removing or reordering one changes what the later ones mean. The clicks
// column is a running total, not a count per step; it goes to 1 at the first release inside and to
// 2 at the second, and the right and middle buttons leave it at 2.
TEST(SpeedButtonStates, EveryTransitionOfTheTable) {
    struct Step {
        const char* what;
        std::function<void(QWidget*)> input;
        State expected;
        int clicks;
    };
    const std::vector<Step> steps = {
        {"starts up", [](QWidget*) {}, State::Up, 0},
        {"pointer outside", [](QWidget* w) { MoveTo(w, kOutside); }, State::Up, 0},
        {"up -> hover: enters", [](QWidget* w) { MoveTo(w, kInside); }, State::Hover, 0},
        {"hover -> up: leaves the box", [](QWidget* w) { MoveTo(w, kOutside); }, State::Up, 0},
        {"enters again", [](QWidget* w) { MoveTo(w, kInside); }, State::Hover, 0},
        {"hover -> up: leaves the window", [](QWidget* w) { LeaveWindow(w); }, State::Up, 0},
        {"up -> hover: the window over it goes, the pointer stays",
         [](QWidget* w) { EnterWindow(w, kInside); }, State::Hover, 0},
        {"leaves the window again", [](QWidget* w) { LeaveWindow(w); }, State::Up, 0},
        {"uncovered with the pointer beside the box", [](QWidget* w) { EnterWindow(w, kOutside); }, State::Up,
         0},
        {"enters again", [](QWidget* w) { MoveTo(w, kInside); }, State::Hover, 0},
        {"hover -> pressed", [](QWidget* w) { Press(w, kInside); }, State::Pressed, 0},
        {"moves inside", [](QWidget* w) { MoveTo(w, kAlsoInside); }, State::Pressed, 0},
        {"pressed -> held outside", [](QWidget* w) { MoveTo(w, kOutside); }, State::HeldOutside, 0},
        {"leaving the window while held changes nothing", [](QWidget* w) { LeaveWindow(w); },
         State::HeldOutside, 0},
        {"held outside -> pressed", [](QWidget* w) { MoveTo(w, kInside); }, State::Pressed, 0},
        {"pressed -> release: click, then hover", [](QWidget* w) { Release(w, kInside); }, State::Hover, 1},
        {"press again", [](QWidget* w) { Press(w, kInside); }, State::Pressed, 1},
        {"held outside", [](QWidget* w) { MoveTo(w, kOutside); }, State::HeldOutside, 1},
        {"held outside -> release: up, no click", [](QWidget* w) { Release(w, kOutside); }, State::Up, 1},
        {"up -> pressed without a move first", [](QWidget* w) { Press(w, kAlsoInside); }, State::Pressed, 1},
        {"release inside", [](QWidget* w) { Release(w, kAlsoInside); }, State::Hover, 2},
        {"right press does not press", [](QWidget* w) { Press(w, kInside, Qt::RightButton); }, State::Hover,
         2},
        {"right release fires nothing", [](QWidget* w) { Release(w, kInside, Qt::RightButton); },
         State::Hover, 2},
        {"middle click fires nothing", [](QWidget* w) { ClickAt(w, kInside, Qt::MiddleButton); },
         State::Hover, 2},
    };
    // Flat and push buttons share one table because the states do not depend on the look. Each
    // gets a fresh window, so the click total starts from zero again.
    for (bool flat : {true, false}) {
        ButtonWindow window(flat);
        for (const Step& step : steps) {
            step.input(&window.form);
            EXPECT_EQ(window.button->ButtonState(), step.expected)
                << step.what << (flat ? " (flat)" : " (push)");
            EXPECT_EQ(window.clicks, step.clicks) << step.what;
        }
    }
}

TEST(SpeedButtonStates, NoHoverWhileAnotherElementHoldsTheMouse) {
    // The second button covers x and y 0 to 14, so it ends left of kBox and the two do not
    // overlap. Its click handler name is cleared, as this test looks only at the state of
    // SpeedButton1.
    ElementDesc other = Button(true);
    other.Name = "Other";
    other.Left = 0;
    other.Top = 0;
    other.Width = 15;
    other.Height = 15;
    other.OnClick = {};
    TestForm form(TestDescription(160, 60, {Button(true), other}));
    auto* button = dynamic_cast<TSpeedButton*>(form.FindControl("SpeedButton1"));
    Press(&form, QPoint(5, 5));  // the other button captures
    // The pointer is now over SpeedButton1, but the mouse still belongs to the button that took
    // the press, so no hover may show. The release ends that hold and must bring the hover without
    // a further move.
    MoveTo(&form, kInside);
    EXPECT_EQ(button->ButtonState(), State::Up);
    Release(&form, kInside);  // capture over, the pointer is over the button
    EXPECT_EQ(button->ButtonState(), State::Hover);
}

// Unlike the transition table, each gesture here gets its own window, so clicks is the count for
// that gesture alone. A click needs both the press and the release on the button; what the pointer
// does in between does not matter, as the gesture that moves out and back in shows.
TEST(SpeedButtonClicks, GesturesAndTheClicksTheyFire) {
    struct Gesture {
        const char* what;
        std::function<void(QWidget*)> input;
        int clicks;
    };
    const std::vector<Gesture> gestures = {
        {"click", [](QWidget* w) { ClickAt(w, kInside); }, 1},
        {"double click: each press counts", [](QWidget* w) { DoubleClickAt(w, kInside); }, 2},
        {"released outside",
         [](QWidget* w) {
             Press(w, kInside);
             MoveTo(w, kOutside);
             Release(w, kOutside);
         },
         0},
        {"moved out and back in",
         [](QWidget* w) {
             Press(w, kInside);
             MoveTo(w, kOutside);
             MoveTo(w, kAlsoInside);
             Release(w, kAlsoInside);
         },
         1},
        {"pressed outside, released inside",
         [](QWidget* w) {
             Press(w, kOutside);
             MoveTo(w, kInside);
             Release(w, kInside);
         },
         0},
        {"right button", [](QWidget* w) { ClickAt(w, kInside, Qt::RightButton); }, 0},
    };
    for (const Gesture& gesture : gestures) {
        ButtonWindow window(true);
        gesture.input(&window.form);
        EXPECT_EQ(window.clicks, gesture.clicks) << gesture.what;
        // Whatever the gesture was, its last release must not leave the button stuck down.
        EXPECT_EQ(window.button->ButtonState() == State::Pressed, false) << gesture.what;
    }
}

// A release inside passes through Up before it ends in Hover: the handler runs in between, and a
// form image taken there must equal the one from before the pointer came. For the flat button this
// means that not even the hover edge is drawn during the handler.
TEST(SpeedButtonClicks, TheButtonIsUpAndDrawnUpInsideItsHandler) {
    for (bool flat : {true, false}) {
        ButtonWindow window(flat);
        const QImage up = window.Image();
        MoveTo(&window.form, kInside);
        Press(&window.form, kInside);
        // Guards the comparison below: if pressed and up looked alike, an image taken in the
        // handler would match even with the button still down.
        ASSERT_NE(window.Image(), up);
        Release(&window.form, kInside);
        ASSERT_EQ(window.clicks, 1);
        EXPECT_EQ(window.stateInHandler, State::Up);
        EXPECT_EQ(window.imageInHandler, up) << (flat ? "flat" : "push");
    }
}

// Turns a TColor, system colours included, into the form QImage::pixel returns, so that the two
// can be compared directly.
QRgb Rgb(TColor color) { return ToQColor(color).rgb(); }

// EdgeOf fills these by position, so the order of the members must stay in step with its
// initializer list.
struct EdgeColours {
    QRgb topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight;
};

EdgeColours EdgeOf(const QImage& image, const QRect& box) {
    // QRect's right() and bottom() are the last pixels inside the box, so the samples lie on the
    // outermost ring itself. For kBox the middle is (79, 29), and the top sample is taken at (79,
    // 10).
    const QPoint mid = box.center();
    return {image.pixel(box.topLeft()),         image.pixel(mid.x(), box.top()),
            image.pixel(box.topRight()),        image.pixel(box.left(), mid.y()),
            image.pixel(box.right(), mid.y()),  image.pixel(box.bottomLeft()),
            image.pixel(mid.x(), box.bottom()), image.pixel(box.bottomRight())};
}

// The light and dark arguments name the sides of a raised edge. Callers swap them to check a
// sunken one, and pass black twice to check that there is no edge at all.
void ExpectEdge(const EdgeColours& edge, QRgb light, QRgb dark, const char* what) {
    // Top and left sides light, right and bottom dark; the top-right and
    // bottom-left corners belong to the dark sides.
    EXPECT_EQ(edge.topLeft, light) << what;
    EXPECT_EQ(edge.top, light) << what;
    EXPECT_EQ(edge.left, light) << what;
    EXPECT_EQ(edge.topRight, dark) << what;
    EXPECT_EQ(edge.right, dark) << what;
    EXPECT_EQ(edge.bottomLeft, dark) << what;
    EXPECT_EQ(edge.bottom, dark) << what;
    EXPECT_EQ(edge.bottomRight, dark) << what;
}

// Every pixel of the box, one pixel in, is the window's black or the caption's red.
bool OnlyCaptionOnBlack(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // Red is left unchecked on purpose, so smoothed caption pixels of any strength pass,
            // while a grey or white pixel fails through its green and blue.
            const QColor c = image.pixelColor(x, y);
            if (c.green() != 0 || c.blue() != 0) return false;
        }
    return true;
}

// The states are visited in one window and in order, because each look depends on the pointer
// position and on the press that came before. At rest the whole box is checked; with an edge
// showing, the caption check skips the outer ring, and a second look one pixel further in proves
// that the edge is a single pixel wide.
TEST(SpeedButtonLook, FlatOneEdgePerStateAndNoFace) {
    ButtonWindow window(true);
    const QRgb light = Rgb(clBtnHighlight), dark = Rgb(clBtnShadow), black = qRgb(0, 0, 0);
    const QImage up = window.Image();
    ExpectEdge(EdgeOf(up, kBox), black, black, "up: no edge");
    EXPECT_TRUE(OnlyCaptionOnBlack(up, kBox));
    // The pixel at (19, 9), diagonally outside the corner, shows that the button does not paint
    // beyond its box.
    EXPECT_EQ(up.pixel(kBox.topLeft() - QPoint(1, 1)), black);

    MoveTo(&window.form, kInside);
    const QImage hover = window.Image();
    ExpectEdge(EdgeOf(hover, kBox), light, dark, "hover: raised");
    EXPECT_TRUE(OnlyCaptionOnBlack(hover, kBox.adjusted(1, 1, -1, -1)));
    ExpectEdge(EdgeOf(hover, kBox.adjusted(1, 1, -1, -1)), black, black, "one pixel only");

    Press(&window.form, kInside);
    const QImage pressed = window.Image();
    ExpectEdge(EdgeOf(pressed, kBox), dark, light, "pressed: sunken");
    EXPECT_TRUE(OnlyCaptionOnBlack(pressed, kBox.adjusted(1, 1, -1, -1)));

    MoveTo(&window.form, kOutside);
    EXPECT_EQ(window.Image(), hover) << "held outside looks like hover";
}

// A window whose button lies over a picture of that colour filling its box.
std::unique_ptr<TestForm> ButtonOverPicture(bool flat, QColor colour) {
    auto form = std::make_unique<TestForm>(TestDescription(160, 60));
    // The picture goes in first because later controls are drawn over earlier ones; in the other
    // order it would hide the button. The graphic has the size of kBox, so no ground is left
    // visible around it.
    form->InsertControl(std::make_unique<TImage>(ElementIn(ElementKind::TImage, "Picture", kBox), form.get(),
                                                 std::make_unique<SolidGraphic>(kBox.size(), colour)));
    form->InsertControl(std::make_unique<TSpeedButton>(Button(flat), form.get()));
    return form;
}

int RedPixels(const QImage& image, const QRect& area) {
    int red = 0;
    // Green and blue are ignored, so a white edge would count as red too. The count only makes
    // sense where no light pixels occur, as with a flat button at rest over blue.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) red += qRed(image.pixel(x, y)) > 200;
    return red;
}

// Over nothing but the window's ground (a hot spot paints nothing) and over a
// picture a flat button gives the same pixels, and a picture beneath shows
// around the caption.
TEST(SpeedButtonLook, TheSameOverThePlainGroundAndOverOtherElementsWhichShowThrough) {
    ButtonWindow plain(true);
    TestForm overSpot(TestDescription(160, 60, {ElementIn(ElementKind::TImage, "Spot", kBox), Button(true)}));
    const auto overBlack = ButtonOverPicture(true, Qt::black);
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> steps = {
        {"up", [](QWidget*) {}},
        {"hover", [](QWidget* w) { MoveTo(w, kInside); }},
        {"pressed", [](QWidget* w) { Press(w, kInside); }},
        {"held outside", [](QWidget* w) { MoveTo(w, kOutside); }},
    };
    // The same input goes to all three windows before any image is compared, and the steps build
    // on one another: pressed follows from hover, and held outside from pressed.
    for (const auto& [what, input] : steps) {
        for (QWidget* window : {static_cast<QWidget*>(&plain.form), static_cast<QWidget*>(&overSpot),
                                static_cast<QWidget*>(overBlack.get())})
            input(window);
        const QImage expected = plain.Image();
        EXPECT_EQ(overSpot.GetFormImage(), expected) << what;
        EXPECT_EQ(overBlack->GetFormImage(), expected) << what;
    }

    // At rest a flat button has no edge, so the points two pixels in from its corners, (22, 12)
    // and (137, 47), must show the picture's pure blue.
    const QImage overBlue = ButtonOverPicture(true, Qt::blue)->GetFormImage();
    EXPECT_EQ(overBlue.pixel(kBox.topLeft() + QPoint(2, 2)), qRgb(0, 0, 255));
    EXPECT_EQ(overBlue.pixel(kBox.bottomRight() - QPoint(2, 2)), qRgb(0, 0, 255));
    EXPECT_GT(RedPixels(overBlue, kBox), 100) << "the caption over the picture";

    // A push button's frame and face hide whatever lies beneath.
    ButtonWindow push(false);
    EXPECT_EQ(ButtonOverPicture(false, Qt::blue)->GetFormImage(), push.Image());
}

// The caption of a pressed button is the caption at rest moved one right, one down.
void ExpectCaptionShifted(const QImage& rest, const QImage& pressed, const QRect& inner) {
    int inked = 0;
    // The last row and column of inner are left out because each pixel is compared with the one at
    // (x + 1, y + 1) of the pressed image. With inner ending at (135, 45), the loop stops at (134,
    // 44) and reads no further than (135, 45).
    for (int y = inner.top(); y < inner.bottom(); ++y)
        for (int x = inner.left(); x < inner.right(); ++x) {
            // The low green limit keeps a light push button face, which also has a high red value,
            // from counting as ink. The same test is applied to both images, so smoothed pixels
            // fall on the same side in each.
            const bool restRed = qRed(rest.pixel(x, y)) > 128 && qGreen(rest.pixel(x, y)) < 64;
            const bool pressedRed =
                qRed(pressed.pixel(x + 1, y + 1)) > 128 && qGreen(pressed.pixel(x + 1, y + 1)) < 64;
            ASSERT_EQ(restRed, pressedRed) << x << "," << y;
            inked += restRed;
        }
    // Without this, two images with no caption at all would pass as shifted copies of each other.
    EXPECT_GT(inked, 100);
}

// The caption's ink is centred in the box, give or take the glyphs' bearings.
void ExpectCaptionCentred(const QImage& image, const QRect& box) {
    // Starts as a null rectangle; uniting it with single pixels grows it to the bounding box of
    // the ink. If it is still empty after the loop, no caption was drawn, and the centre would
    // mean nothing.
    QRect ink;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qRed(image.pixel(x, y)) > 128 && qGreen(image.pixel(x, y)) < 64) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), box.center().x(), 2);
    EXPECT_NEAR(ink.center().y(), box.center().y(), 3);
}

TEST(SpeedButtonLook, CaptionCentredAndMovedOnePixelWhenPressed) {
    for (bool flat : {true, false}) {
        ButtonWindow window(flat);
        const QImage rest = window.Image();
        ExpectCaptionCentred(rest, kBox);
        Press(&window.form, kInside);
        // The area keeps three pixels clear of the left and top and four of the right and bottom,
        // so the frame, which changes when pressed, stays out of the comparison even at the
        // shifted positions.
        ExpectCaptionShifted(rest, window.Image(), kBox.adjusted(3, 3, -4, -4));
        const QPoint pressedOrigin = window.button->CaptionOrigin();
        Release(&window.form, kInside);
        // The button is in hover after the release, so this also shows that the hover caption sits
        // one pixel up and left of the pressed one.
        EXPECT_EQ(pressedOrigin, window.button->CaptionOrigin() + QPoint(1, 1));
    }
}

TEST(SpeedButtonLook, CaptionOriginFollowsThePlusOneRule) {
    // (inner - text + 1) div 2: with an odd remainder the extra pixel goes left/top of the text.
    ButtonWindow window(true);
    const QFontMetrics metrics(ToQFont(window.button->Font()));
    // The width is measured with the button's own font, so the expected origins hold whatever
    // typeface is found for it.
    const int text = metrics.horizontalAdvance(QStringLiteral("Fly Jetpack"));
    for (int width : {text + 2, text + 3, text + 4, text + 11}) {
        window.button->SetBounds(QRect(kBox.left(), kBox.top(), width, kBox.height()));
        // The 2 is the one-pixel edge on both sides, and the leading 1 in the expectation is the
        // left edge. A width of text + 3 leaves 1 over, giving 1 + (1 + 1) / 2 = 2; text + 4
        // leaves 2 and also gives 2; text + 11 leaves 9 and gives 6.
        const int remainder = width - 2 - text;
        EXPECT_EQ(window.button->CaptionOrigin().x(), 1 + (remainder + 1) / 2) << width;
    }
}

TEST(SpeedButtonLook, AMovedOrResizedButtonIsDrawnForItsNewBox) {
    const QRect moved(10, 5, 140, 50);
    for (bool flat : {true, false}) {
        ButtonWindow window(flat);
        // The image is thrown away; drawing once before the resize matters, since anything kept
        // for the old box would then show up as a difference from the form built with the new box.
        window.Image();  // drawn for the first box
        window.button->SetBounds(moved);
        ElementDesc desc = Button(flat);
        desc.Left = moved.left();
        desc.Top = moved.top();
        desc.Width = moved.width();
        desc.Height = moved.height();
        TestForm built(TestDescription(160, 60, {desc}));
        EXPECT_EQ(window.Image(), built.GetFormImage()) << (flat ? "flat" : "push");
    }
}

TEST(SpeedButtonLook, PushButtonRaisedFaceUnchangedByThePointerPushedWhenPressed) {
    ButtonWindow window(false);
    const QImage up = window.Image();
    const EdgeColours outer = EdgeOf(up, kBox);
    EXPECT_EQ(outer.topLeft, Rgb(clBtnHighlight));
    // The push frame is two rings deep at the bottom: the dark shadow outside, the button shadow
    // one pixel in. Three pixels in from either corner the plain face has begun.
    EXPECT_EQ(outer.bottomRight, Classic3DDarkShadow().rgb());
    EXPECT_EQ(EdgeOf(up, kBox.adjusted(1, 1, -1, -1)).bottom, Rgb(clBtnShadow));
    EXPECT_EQ(up.pixel(kBox.left() + 3, kBox.top() + 3), Rgb(clBtnFace));
    EXPECT_EQ(up.pixel(kBox.right() - 3, kBox.bottom() - 3), Rgb(clBtnFace));

    MoveTo(&window.form, kInside);
    EXPECT_EQ(window.Image(), up) << "hover changes nothing";
    Press(&window.form, kInside);
    const QImage pressed = window.Image();
    // Only says that the highlight has left the top-left corner, without fixing the colour that
    // replaces it; the highlight must now be at the bottom right.
    EXPECT_NE(EdgeOf(pressed, kBox).topLeft, Rgb(clBtnHighlight));
    EXPECT_EQ(EdgeOf(pressed, kBox).bottomRight, Rgb(clBtnHighlight));
    EXPECT_EQ(pressed.pixel(kBox.left() + 3, kBox.top() + 3), Rgb(clBtnFace));
    MoveTo(&window.form, kOutside);
    // A push button does not show hover, so held outside can be compared with the image at rest,
    // where the flat button is compared with its hover image.
    EXPECT_EQ(window.Image(), up) << "held outside: raised again";
}

}  // namespace
