// The generic window model: placement of pictures, painting order and
// clipping, hit-testing and the click rules, layout, and handler binding.
#include <gtest/gtest.h>

#include "controls/TImage.h"
#include "desktop/Rules.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "graphics/Exception.h"
#include "tests/unit/AllWindows.h"
#include "tests/unit/ModelTestSupport.h"
#include "ui/Screen.h"

namespace {

using desktop::CenteredPosition;
using desktop::FirstShowingOn;

ElementDesc Spot(std::string_view name, int l, int t, int w, int h, std::string_view handler = {}) {
    ElementDesc e = ElementIn(ElementKind::TImage, name, QRect(l, t, w, h));
    e.OnClick = handler;
    return e;
}

TImage* AddPicture(TForm& form, ElementDesc desc, QSize size, QColor color) {
    auto image = std::make_unique<TImage>(desc, &form, std::make_unique<SolidGraphic>(size, color));
    return static_cast<TImage*>(form.InsertControl(std::move(image)));
}

struct PlacementCase {
    QSize box;
    QSize picture;
    bool center;
    QPoint expected;  // top-left of the picture in the box
    bool opaque;
};

TEST(PicturePlacement, OwnSizeAtTheCornerOrCentredWithTruncation) {
    const std::vector<PlacementCase> cases = {
        {{1024, 753}, {641, 480}, true, {191, 136}, false},
        {{1024, 753}, {640, 480}, true, {192, 136}, false},
        {{1024, 753}, {1024, 768}, false, {0, 0}, true},
        {{429, 198}, {441, 210}, false, {0, 0}, true},
        {{100, 100}, {105, 103}, true, {-2, -1}, true},  // larger: up and left by half the excess, toward
                                                         // zero
        {{1000, 660}, {1000, 660}, false, {0, 0}, true},
        {{50, 50}, {10, 60}, false, {0, 0}, false},
    };
    TestForm form(TestDescription(1200, 900));
    for (const PlacementCase& c : cases) {
        ElementDesc desc = Spot("Image", 10, 20, c.box.width(), c.box.height());
        desc.Center = c.center;
        TImage image(desc, &form, std::make_unique<SolidGraphic>(c.picture, Qt::red));
        EXPECT_EQ(image.DestRect(), QRect(QPoint(10, 20) + c.expected, c.picture)) << c.picture.width();
        EXPECT_EQ(image.Opaque(), c.opaque) << c.picture.width();
    }
    TImage hotSpot(Spot("Hot", 0, 0, 10, 10), &form);
    EXPECT_FALSE(hotSpot.Opaque());
}

TEST(Painting, InCreationOrderClippedToBoxesWithTheWindowColourBeneath) {
    TestForm form(TestDescription(40, 30));
    AddPicture(form, Spot("Back", 0, 0, 20, 20), {30, 30}, Qt::red);       // clipped to its 20 x 20 box
    AddPicture(form, Spot("Front", 10, 10, 20, 10), {20, 10}, Qt::green);  // drawn over Back
    form.InsertControl(std::make_unique<TImage>(Spot("Hot", 0, 0, 40, 30), &form));  // paints nothing
    const QImage image = form.GetFormImage();
    ASSERT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(15, 15), qRgb(0, 255, 0));  // overlap: the later one
    EXPECT_EQ(image.pixel(25, 5), qRgb(0, 0, 0));     // outside Back's box although its picture is larger
    EXPECT_EQ(image.pixel(5, 25), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(29, 19), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(30, 19), qRgb(0, 0, 0));
}

// Paints the window into an image that held `beneath`, at `scale`.
QImage PaintedOver(TForm& form, QColor beneath, qreal scale) {
    QImage image(form.ClientRect().size() * scale, QImage::Format_RGB32);
    image.fill(beneath);
    QPainter painter(&image);
    painter.scale(scale, scale);
    form.PaintTo(painter);
    return image;
}

TEST(Painting, EveryWindowPaintsAllOfItsAreaWhateverLayBeneath) {
    // The ground is left out where something is drawn over it later: nothing
    // of what lay beneath may show through, windowed elements included.
    for (auto& form : AllSixWindows()) {
        const QImage image = form->GetFormImage();
        for (qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(form->objectName().toStdString() + " at scale " + std::to_string(scale));
            const QImage overMagenta = PaintedOver(*form, Qt::magenta, scale);
            EXPECT_EQ(overMagenta, PaintedOver(*form, Qt::green, scale));
            if (scale == 1.0) {
                EXPECT_EQ(overMagenta, image);
            }
        }
    }
}

std::vector<std::string> qtWarnings;

void RecordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings.push_back(message.toStdString());
}

TEST(Painting, ElementsOfNoSizePaintNothingAndRaiseNoWarning) {
    ElementDesc button = ElementIn(ElementKind::TSpeedButton, "Button", {5, 5, 0, 20});
    button.Caption = "Go";
    ElementDesc push = button;
    push.Name = "Push";
    push.Flat = false;
    ElementDesc panel = ElementIn(ElementKind::TPanel, "Panel", {5, 5, 0, 0});
    ElementDesc memo = ElementIn(ElementKind::TMemo, "Memo", {5, 5, 0, 0});
    TestForm form(TestDescription(20, 10, {button, push, panel, memo}));
    qtWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    const QImage image = form.GetFormImage();
    qInstallMessageHandler(previous);
    EXPECT_EQ(qtWarnings, std::vector<std::string>{});
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 0));
}

TEST(Painting, AnErrorAbandonsOnlyThatElementAndReachesTheReport) {
    RecordingHost host;
    TestForm form(TestDescription(20, 10));
    QByteArray broken = EncodeJpeg(TestPattern(10, 10));
    for (qsizetype i = 2; i + 10 < broken.size(); ++i)  // first component names an undefined table
        if (uchar(broken[i]) == 0xFF && uchar(broken[i + 1]) == 0xC0) {
            broken[i + 4 + 6 + 2] = 3;
            break;
        }
    auto bad =
        std::make_unique<TImage>(Spot("Bad", 0, 0, 10, 10), &form, std::make_unique<TJPEGImage>(broken));
    form.InsertControl(std::move(bad));
    AddPicture(form, Spot("Good", 10, 0, 10, 10), {10, 10}, Qt::blue);
    const QImage image = form.GetFormImage();
    EXPECT_EQ(image.pixel(15, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_TRUE(host.errors.empty());  // reported after the paint, not inside it
    QCoreApplication::processEvents();
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].rfind("JPEG error #", 0), 0u);
    form.GetFormImage();  // a failed picture is not decoded again at every paint
    QCoreApplication::processEvents();
    EXPECT_EQ(host.errors.size(), 1u);
}

class Clicks : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TestForm>(TestDescription(
            200, 100,
            {
                Spot("Image1", 0, 0, 200, 100),                 // background, no handler
                Spot("Image2", 10, 10, 50, 40, "Image2Click"),  // hot spot
                Spot("Image3", 40, 20, 50, 40, "Image3Click"),  // overlaps Image2, created later
                Spot("Image4", 100, 10, 30, 30),                // no handler, over Image5
                Spot("Image5", 90, 0, 60, 60, "Image5Click"),   // created after Image4: receives
            }));
        // Image5 is created last, so it is on top of Image4; put a handlerless
        // element over a handler to test that presses do not pass through.
        auto blocker = std::make_unique<TImage>(Spot("Blocker", 140, 50, 20, 20), form.get());
        form->InsertControl(std::move(blocker));
        form->BindHandlers({{"Image2Click",
                             [this](TObject* s) {
                                 log.push_back("2");
                                 sender = s;
                             }},
                            {"Image3Click", [this](TObject*) { log.push_back("3"); }},
                            {"Image5Click", [this](TObject*) { log.push_back("5"); }}});
    }
    std::unique_ptr<TestForm> form;
    std::vector<std::string> log;
    TObject* sender = nullptr;
};

TEST_F(Clicks, HitTestingTakesTheLastElementWithRightAndBottomEdgesExcluded) {
    struct Case {
        QPoint at;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{10, 10}, "Image2"},                         // left and top edges are in
        {{59, 49}, "Image3"},                         // overlap: the later element
        {{39, 49}, "Image2"},  {{60, 15}, "Image1"},  // right of Image2, above Image3
        {{9, 10}, "Image1"},   {{89, 59}, "Image3"},
        {{90, 60}, "Image1"},  // right and bottom edges are out
        {{120, 20}, "Image5"}, {{150, 60}, "Blocker"},
        {{199, 99}, "Image1"},
    };
    for (const Case& c : cases) {
        TControl* hit = form->ControlAt(c.at);
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->Name(), c.expected) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(form->ControlAt({200, 50}), nullptr);
}

TEST_F(Clicks, AClickIsAPressAndAReleaseInsideTheSameElement) {
    ClickAt(form.get(), {20, 20});
    EXPECT_EQ(log, std::vector<std::string>{"2"});
    EXPECT_EQ(sender, form->FindControl("Image2"));
}

TEST_F(Clicks, ReleaseOutsideOrPressOutsideFiresNothing) {
    Press(form.get(), {20, 20});
    MoveTo(form.get(), {150, 90});
    Release(form.get(), {150, 90});
    Press(form.get(), {150, 90});
    MoveTo(form.get(), {20, 20});
    Release(form.get(), {20, 20});
    Press(form.get(), {20, 20});
    Release(form.get(), {120, 20});  // inside another hot spot: the capture decides
    EXPECT_TRUE(log.empty());
    Press(form.get(), {20, 20});
    MoveTo(form.get(), {190, 90});
    MoveTo(form.get(), {21, 21});
    Release(form.get(), {21, 21});  // moved back in before the release
    EXPECT_EQ(log, std::vector<std::string>{"2"});
}

TEST_F(Clicks, ADoubleClickOnAPictureBoxFiresOnce) {
    DoubleClickAt(form.get(), {20, 20});
    EXPECT_EQ(log, std::vector<std::string>{"2"});
}

TEST_F(Clicks, RightAndMiddleButtonsNeverClick) {
    ClickAt(form.get(), {20, 20}, Qt::RightButton);
    ClickAt(form.get(), {20, 20}, Qt::MiddleButton);
    EXPECT_TRUE(log.empty());
    // A right press during a left press changes nothing of the left click.
    Press(form.get(), {20, 20});
    ClickAt(form.get(), {120, 20}, Qt::RightButton);
    Release(form.get(), {20, 20});
    EXPECT_EQ(log, std::vector<std::string>{"2"});
}

TEST_F(Clicks, PressesOnElementsWithoutHandlersAreSwallowed) {
    ClickAt(form.get(), {150, 55});  // Blocker over Image5
    ClickAt(form.get(), {5, 95});    // background only
    EXPECT_TRUE(log.empty());
    ClickAt(form.get(), {100, 10});  // Image5 over Image4
    EXPECT_EQ(log, std::vector<std::string>{"5"});
}

TEST_F(Clicks, AnErrorInAHandlerGoesToTheReportAndInputGoesOn) {
    RecordingHost host;
    form->BindHandlers({{"Image2Click", [](TObject*) { throw EPrinter("Printing in progress"); }},
                        {"Image3Click", [this](TObject*) { log.push_back("3"); }},
                        {"Image5Click", [this](TObject*) { log.push_back("5"); }}});
    ClickAt(form.get(), {20, 20});
    ClickAt(form.get(), {70, 30});
    EXPECT_EQ(host.errors, std::vector<std::string>{"Printing in progress"});
    EXPECT_EQ(log, std::vector<std::string>{"3"});
}

TEST(Layout, AlClientFillsTheClientAreaAndAutoSizeFitsTheElements) {
    ElementDesc fill = Spot("Fill", 5, 5, 1, 1);
    fill.Align = alClient;
    TestForm filled(TestDescription(300, 200, {fill}));
    EXPECT_EQ(filled.FindControl("Fill")->BoundsRect(), QRect(0, 0, 300, 200));

    FormDescription fitted =
        TestDescription(500, 500, {Spot("A", 10, 20, 100, 50), Spot("B", 50, 30, 100, 100)});
    fitted.AutoSize = true;
    TestForm form(fitted);
    EXPECT_EQ(form.ClientRect().size(), QSize(140, 110));
    EXPECT_EQ(form.FindControl("A")->BoundsRect(), QRect(0, 0, 100, 50));
    EXPECT_EQ(form.FindControl("B")->BoundsRect(), QRect(40, 10, 100, 100));
}

TEST(HandlerBinding, ANameTheClassLacksIsAnErrorNotASilentNoOp) {
    TestForm form(TestDescription(100, 100, {Spot("Image2", 0, 0, 10, 10, "Image2Click")}));
    EXPECT_THROW(form.CheckHandlersBound(), Exception);  // never bound
    try {
        form.BindHandlers({{"Image3Click", [](TObject*) {}}});
        FAIL() << "binding should fail";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message().find("Image2Click"), std::string::npos);
    }
    form.BindHandlers({{"Image2Click", [](TObject*) {}}});
    EXPECT_NO_THROW(form.CheckHandlersBound());
}

TEST(WindowPlacement, CentredByTheOuterSizeTruncatedAndClampedAtZero) {
    struct Case {
        QSize screen;
        QSize outer;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {{1024, 768}, {1024, 753}, {0, 7}},      {{1280, 1024}, {1024, 753}, {128, 135}},
        {{1024, 768}, {1026, 774}, {0, 0}},  // a dialog wider and taller than the screen
        {{1280, 1024}, {1026, 774}, {127, 125}}, {{1023, 767}, {1020, 760}, {1, 3}},  // halves truncated
        {{1024, 768}, {1025, 700}, {0, 34}},                                          // -0.5 truncates to 0
        {{800, 600}, {1026, 774}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenteredPosition(QRect(QPoint(0, 0), c.screen), c.outer), c.expected)
            << c.screen.width() << "x" << c.screen.height();
    EXPECT_EQ(CenteredPosition(QRect(100, 50, 1024, 768), {1024, 753}), QPoint(100, 57));
}

TEST(WindowPlacement, OnlyTheFirstShowingCentresTheWindow) {
    RecordingHost host;
    TestForm form(TestDescription(300, 200));
    form.Show();
    const QPoint first = form.pos();
    form.Hide();
    form.move(first + QPoint(37, 11));
    form.Show();
    EXPECT_EQ(form.pos(), first + QPoint(37, 11));
    EXPECT_EQ(form.Position(), poDesigned);
    form.Hide();
}

// A frameless window's native window is made where its first showing will put
// it, so that the showing need not move it; the showing still applies the rule.
TEST(WindowPlacement, AFramelessWindowIsMadeWhereItsFirstShowingPutsIt) {
    RecordingHost host;
    FormDescription desc = TestDescription(300, 200);
    desc.BorderStyle = bsNone;
    const QPoint centred = CenteredPosition(ScreenRect(), {300, 200});

    TestForm early(desc);
    ASSERT_NE(early.pos(), centred);
    early.CreateNativeWindow();
    EXPECT_TRUE(early.testAttribute(Qt::WA_WState_Created));
    EXPECT_EQ(early.pos(), centred);
    early.move(centred + QPoint(5, 5));  // as if the screens changed before the showing
    early.Show();
    EXPECT_EQ(early.pos(), centred);
    early.Hide();

    desc.BorderStyle = bsDialog;  // its frame is known only once the window manager has seen it
    TestForm framed(desc);
    const QPoint built = framed.geometry().topLeft();
    framed.CreateNativeWindow();
    EXPECT_EQ(framed.geometry().topLeft(), built);
    EXPECT_EQ(framed.Position(), poScreenCenter);
}

TEST(WindowLifetime, ClosingAsksTheHostAndTheWindowSurvives) {
    RecordingHost host;
    TestForm form(TestDescription(100, 100));
    form.Show();
    form.Close();
    ASSERT_EQ(host.closed.size(), 1u);
    EXPECT_EQ(host.closed[0], &form);
    EXPECT_TRUE(form.Visible());  // the host decides; the recording host does nothing
    form.Hide();
}

}  // namespace

namespace {

TEST(WindowPlacement, OnSeveralScreensTheActiveWindowsScreenWins) {
    const QRect left(0, 0, 1280, 1024), right(1280, 0, 1920, 1080);
    const std::vector<desktop::PlacingScreen> screens = {{left}, {right}};
    const QSize client(1024, 753);
    const QMargins frame(1, 20, 1, 1);  // outer 1026 x 774
    struct Case {
        std::optional<std::size_t> active;
        std::size_t screen;
        QPoint expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 0, {127, 125}},  // no active window: the primary screen
        {0, 0, {127, 125}},             // the active window is on the primary screen too
        {1, 1, {1280 + 447, 153}},      // centred on the active window's screen instead
    };
    for (const Case& c : cases) {
        const desktop::FirstShowing showing = FirstShowingOn(screens, 0, c.active, client, frame);
        EXPECT_EQ(showing.screen, c.screen);
        EXPECT_EQ(showing.position, c.expected);
    }
    // A single screen never moves the window elsewhere.
    EXPECT_EQ(FirstShowingOn({{QRect(0, 0, 1024, 768)}}, 0, 0, {1024, 753}, QMargins()).position,
              QPoint(0, 7));
}

TEST(WindowPlacement, OnScreensOfTwoFactorsAWindowIsEnlargedByTheFactorOfTheScreenItGoesTo) {
    // The screen split in two: the left at 100 %, the right at 150 %; places in the X server's pixels.
    const std::vector<desktop::PlacingScreen> screens = {{QRect(0, 0, 1280, 1024), 1.0},
                                                         {QRect(1280, 0, 1920, 1080), 1.5}};
    const QSize fly(1024, 749);
    const QMargins frame(1, 20, 1, 1);  // openbox's
    struct Case {
        const char* what;
        std::size_t primary;
        std::optional<std::size_t> active;
        std::size_t screen;
        QPoint position;
    };
    const std::vector<Case> cases = {
        // 1536 x 1124 with its frame, 1538 x 1145: centred across, at the top (taller than the screen).
        {"primary at 1.5", 1, std::nullopt, 1, {1280 + 191, 0}},
        {"primary at 1.5, active there", 1, 1, 1, {1280 + 191, 0}},
        // 1026 x 770 on the left: wholly on it.
        {"primary at 1", 0, std::nullopt, 0, {127, 127}},
        {"active on the other screen", 0, 1, 1, {1280 + 191, 0}},
        {"active on the left, primary the right", 1, 0, 0, {127, 127}},
    };
    for (const Case& c : cases) {
        const desktop::FirstShowing showing =
            desktop::FirstShowingOn(screens, c.primary, c.active, fly, frame);
        EXPECT_EQ(showing.screen, c.screen) << c.what;
        EXPECT_EQ(showing.position, c.position) << c.what;
    }
    EXPECT_EQ(desktop::EnlargedSize(fly, 1.5), QSize(1536, 1124));
    EXPECT_EQ(desktop::EnlargedSize({1024, 753}, 1.25), QSize(1280, 941));
}

}  // namespace
