// The Fly window: its elements as built, the memos' lines, what it looks
// like, and what its four buttons do.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include "controls/TImage.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "shell/FmxUtils.h"
#include "tests/unit/ModelTestSupport.h"
#include "ui/Application.h"

namespace {

// The elements in creation order, nested ones right after their panel.
std::vector<const TControl*> CreationOrder(const TWinControl& container) {
    // The pointers are borrowed from the containers' own lists, so the result must not outlive the
    // form it was built from.
    std::vector<const TControl*> order;
    for (const auto& control : container.Controls()) {
        order.push_back(control.get());
        // The cast gives null for a control that cannot hold others, which then adds just itself.
        // A container is listed first and its contents follow, so the form's order runs Panel1,
        // Image1, Panel2, Image2.
        if (auto* nested = dynamic_cast<const TWinControl*>(control.get())) {
            const auto inner = CreationOrder(*nested);
            order.insert(order.end(), inner.begin(), inner.end());
        }
    }
    return order;
}

// Height and colour are what the expected fonts vary: -13 and -19 in clRed for the buttons, -16 in
// clMaroon for Memo1.
constexpr TFontDesc ArialBold(int height, TColor color) {
    return {.Name = "Arial", .Height = height, .Style = fsBold, .Color = color, .Charset = ANSI_CHARSET};
}
// Expected of the form and of both panels.
constexpr TFontDesc kWindowFont{
    .Name = "MS Sans Serif", .Height = -11, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET};
// Differs from kWindowFont in height alone, -13 against -11. Memo2 and Memo3 use it, while Memo1
// has its own bold Arial.
constexpr TFontDesc kMemoFont{
    .Name = "MS Sans Serif", .Height = -13, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET};

TEST(FlyWindow, ElementsInCreationOrderWithTheirKindsBoxesAndParents) {
    TForm4 form;
    struct Row {
        const char* name;
        ElementKind kind;
        const char* parent;
        QRect box;
        const char* handler;
    };
    // A nested box counts from inside its parent's border. Image1 and Image2 both start at 4, 4,
    // yet Image1 is drawn 6 pixels into Panel1, because that panel has a 2-pixel border outside
    // its bevels. The sizes follow: 441 - 2 * 6 = 429 wide in Panel1, 441 - 2 * 4 = 433 in Panel2.
    const std::vector<Row> rows = {
        {"SpeedButton1", ElementKind::TSpeedButton, "Form4", {683, 496, 153, 33}, "SpeedButton1Click"},
        {"SpeedButton2", ElementKind::TSpeedButton, "Form4", {669, 608, 180, 60}, "SpeedButton2Click"},
        {"SpeedButton3", ElementKind::TSpeedButton, "Form4", {192, 496, 153, 33}, "SpeedButton3Click"},
        {"SpeedButton4", ElementKind::TSpeedButton, "Form4", {178, 600, 180, 60}, "SpeedButton4Click"},
        {"Panel1", ElementKind::TPanel, "Form4", {539, 112, 441, 210}, ""},
        {"Image1", ElementKind::TImage, "Panel1", {4, 4, 429, 198}, ""},
        {"Panel2", ElementKind::TPanel, "Form4", {40, 112, 441, 210}, ""},
        {"Image2", ElementKind::TImage, "Panel2", {4, 4, 433, 202}, ""},
        {"Memo1", ElementKind::TMemo, "Form4", {56, 31, 937, 42}, ""},
        {"Memo2", ElementKind::TMemo, "Form4", {640, 336, 234, 81}, ""},
        {"Memo3", ElementKind::TMemo, "Form4", {144, 336, 234, 81}, ""},
    };
    const std::vector<const TControl*> order = CreationOrder(form);
    // Stops the test on a mismatch, since the loop below indexes both lists with the same i and
    // would read past the end of a shorter order.
    ASSERT_EQ(order.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TControl& control = *order[i];
        const Row& row = rows[i];
        EXPECT_EQ(control.Name(), row.name);
        EXPECT_EQ(control.Kind(), row.kind) << row.name;
        EXPECT_EQ(control.Parent()->Name(), row.parent) << row.name;
        EXPECT_EQ(control.BoundsRect(), row.box) << row.name;
        EXPECT_EQ(control.OnClickName(), row.handler) << row.name;
        // The name and the callable are checked apart: a row that names a handler needs OnClick
        // bound, and any other row needs it unset.
        EXPECT_EQ(bool(control.OnClick), *row.handler != 0) << row.name;
        // Lookup by name must reach the very same object, including the images nested in the
        // panels.
        EXPECT_EQ(form.FindControl(row.name), &control);
    }
    EXPECT_EQ(form.Caption(), "Fly");
    EXPECT_EQ(form.ClientRect().size(), QSize(1024, 749));
    EXPECT_EQ(form.BorderStyle(), bsDialog);
    EXPECT_EQ(form.Color(), clBlack);
    EXPECT_EQ(form.Font(), kWindowFont);
    EXPECT_EQ(form.Position(), poScreenCenter);
}

TEST(FlyWindow, ButtonsAreFlatRedCaptionsInArialBold) {
    TForm4 form;
    struct Row {
        TSpeedButton* button;
        const char* caption;
        int height;
    };
    const std::vector<Row> rows = {{form.SpeedButton1, "View Jetpack Helmet", -13},
                                   {form.SpeedButton2, "Fly Jetpack", -19},
                                   {form.SpeedButton3, "View Kovrajet Cockpit", -13},
                                   {form.SpeedButton4, "Fly Kovrajet", -19}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.button->Caption(), row.caption);
        EXPECT_TRUE(row.button->Flat()) << row.caption;
        // The button holds a font of its own, so a change to the form's font should not be
        // expected to reach it.
        EXPECT_FALSE(row.button->ParentFont());
        EXPECT_EQ(row.button->Font(), ArialBold(row.height, clRed)) << row.caption;
    }
}

TEST(FlyWindow, PanelsFramePicturesThatFillTheirInnerAreas) {
    TForm4 form;
    for (TPanel* panel : {form.Panel1, form.Panel2}) {
        // Two bevels of 2 pixels make a 4-pixel frame. Panel1's single border, checked below,
        // brings its frame to 6.
        EXPECT_EQ(panel->BevelOuter(), bvRaised);
        EXPECT_EQ(panel->BevelInner(), bvLowered);
        EXPECT_EQ(panel->BevelWidth(), 2);
        EXPECT_EQ(panel->Color(), clBtnFace);
        EXPECT_EQ(panel->Font(), kWindowFont);
    }
    EXPECT_EQ(form.Panel1->BorderStyle(), bsSingle);
    EXPECT_EQ(form.Panel2->BorderStyle(), bsNone);
    EXPECT_EQ(form.Panel1->Caption(), "Panel1");
    EXPECT_EQ(form.Panel2->Caption(), "Panel2");
    EXPECT_EQ(form.Panel1->TabOrder(), 0);
    EXPECT_EQ(form.Panel2->TabOrder(), 1);
    for (TImage* image : {form.Image1, form.Image2}) {
        EXPECT_EQ(image->Align(), alClient);
        // The next line dereferences the picture, so a null one has to end the test here.
        ASSERT_NE(image->Picture(), nullptr);
        // The picture is as large as the whole panel, 441 x 210, and so larger than the image that
        // shows it. Uncentred, it loses its right and bottom edges: 12 columns and 12 rows in
        // Panel1, 8 and 8 in Panel2.
        EXPECT_EQ(image->Picture()->Size(), QSize(441, 210));
        EXPECT_FALSE(image->Center());
        EXPECT_TRUE(image->Opaque());
    }
}

TEST(FlyWindow, MemosHoldTheirLinesExactly) {
    TForm4 form;
    struct Row {
        TMemo* memo;
        QStringList lines;
        TAlignment alignment;
        TFontDesc font;
        int tabOrder;
    };
    // Adjacent string literals join, so Memo1 expects one long line, not three. The tab orders 2
    // to 4 carry on from the panels' 0 and 1.
    const std::vector<Row> rows = {
        {form.Memo1,
         {"Do not be concerned about relative sizes - both the jetpack and the kovrajet are fully "
          "competitive and "
          "equally potent!"},
         taLeftJustify,
         ArialBold(-16, clMaroon),
         2},
        {form.Memo2,
         {"The Jetpack is based at Arden", "Arden Home Base: 500.00/109.00", "",
          "Enemy base at Zexis: 501.00/108.00"},
         taCenter,
         kMemoFont,
         3},
        {form.Memo3,
         {"The Kovrajet is based at Zexis", "Zexis Home Base: 501.00/108.00", "",
          "Enemy base at Arden: 500.00/109.00"},
         taCenter,
         kMemoFont,
         4},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.memo->Lines(), row.lines) << row.memo->Name();
        EXPECT_EQ(row.memo->Alignment(), row.alignment) << row.memo->Name();
        EXPECT_EQ(row.memo->Font(), row.font) << row.memo->Name();
        EXPECT_EQ(row.memo->TabOrder(), row.tabOrder);
        EXPECT_TRUE(row.memo->ReadOnly());
        EXPECT_EQ(row.memo->Color(), clWindow);
    }
    form.GetFormImage();  // lays the text out
    // A block is one paragraph, and its layout counts the visual lines it was broken into: 2 would
    // mean that it wrapped, 0 that it was never laid out. That is why the window is rendered
    // first.
    for (const Row& row : rows)
        for (QTextBlock block = row.memo->Editor()->document()->begin(); block.isValid();
             block = block.next())
            EXPECT_EQ(block.layout()->lineCount(), 1) << "no line wraps in " << row.memo->Name();
}

// The rendered area equals the picture's top-left part, pixel for pixel.
void ExpectPictureAt(const QImage& image, const QPoint at, const QImage& picture, QSize shown) {
    // ASSERT leaves this helper at the first differing pixel, which avoids up to 429 * 198 = 84942
    // messages. It does not end the calling test, which goes on to its next check.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(image.pixel(at + QPoint(x, y)), picture.pixel(x, y)) << x << "," << y;
}

TEST(FlyWindowLook, FramesOfSixAndFourPixelsAroundTheCutPicturesAndNoCaptions) {
    TForm4 form;
    const QImage image = form.GetFormImage();
    const QImage jetpack(QStringLiteral(":/assets/jetpack_craft.bmp"));
    const QImage kovrajet(QStringLiteral(":/assets/kovrajet_craft.bmp"));
    // A resource that fails to load gives a null image of size 0 x 0, so this stops the test
    // before its pixels are read.
    ASSERT_EQ(jetpack.size(), QSize(441, 210));
    // Panel1 at 539, 112: a 6-pixel frame, then 429 x 198 of the Jetpack picture.
    ExpectPictureAt(image, {539 + 6, 112 + 6}, jetpack, {429, 198});
    // Panel2 at 40, 112: a 4-pixel frame, then 433 x 202 of the Kovrajet picture.
    ExpectPictureAt(image, {40 + 4, 112 + 4}, kovrajet, {433, 202});
    // Row 200 lies well inside the panels' rows, 112 to 321, so the samples below cross the
    // vertical sides of the frames and no corner.
    const QRgb light = ToQColor(clBtnHighlight).rgb(), shadow = ToQColor(clBtnShadow).rgb();
    // The innermost ring of each frame: the lowered bevel, dark above and left, light below and right.
    EXPECT_EQ(image.pixel(539 + 5, 200), shadow);
    // Panel1 is 441 wide, so its last column is 539 + 440 = 979, and 5 further in, 974, is the
    // innermost of its six rings.
    EXPECT_EQ(image.pixel(539 + 440 - 5, 200), light);
    EXPECT_EQ(image.pixel(40 + 3, 200), shadow);
    EXPECT_EQ(image.pixel(40 + 440 - 3, 200), light);
    // Outside the panels the window is black.
    EXPECT_EQ(image.pixel(538, 200), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(39, 200), qRgb(0, 0, 0));
    // Panel1 ends at column 979, so 981 is already past its right edge.
    EXPECT_EQ(image.pixel(981, 200), qRgb(0, 0, 0));
}

TEST(FlyWindowLook, ButtonsAtRestAreRedCaptionsOnBlackMemosWhiteInTheirEdges) {
    TForm4 form;
    const QImage image = form.GetFormImage();
    for (TSpeedButton* button :
         {form.SpeedButton1, form.SpeedButton2, form.SpeedButton3, form.SpeedButton4}) {
        int red = 0;
        const QRect box = button->BoundsRect();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Smoothed red text on black blends through darker reds, with green and blue still
                // 0. A grey face, a light edge or coloured subpixel smoothing would break this.
                ASSERT_TRUE(qGreen(p) == 0 && qBlue(p) == 0) << button->Name() << " " << x << "," << y;
                red += qRed(p) > 200;
            }
        // An entirely black button would pass the colour check above, so a count of strong red
        // pixels proves that the caption was drawn.
        EXPECT_GT(red, 50) << button->Name();
        EXPECT_EQ(image.pixel(box.topLeft()), qRgb(0, 0, 0)) << "no edge at rest";
    }
    for (TMemo* memo : {form.Memo1, form.Memo2, form.Memo3}) {
        const QRect box = memo->BoundsRect();
        EXPECT_EQ(image.pixel(box.topLeft()), ToQColor(clBtnShadow).rgb());
        EXPECT_EQ(image.pixel(box.bottomRight()), ToQColor(clBtnHighlight).rgb());
        // Three pixels in from the corner is past the sunken edge, where the memo's white field
        // shows.
        EXPECT_EQ(image.pixel(box.right() - 3, box.bottom() - 3), qRgb(255, 255, 255));
    }
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1020, 745), qRgb(0, 0, 0));
}

TEST(FlyWindowLook, TheScreenShowsWhatThePictureOfTheWindowShows) {
    TForm4 form;
    // Taken before Show, so the comparison is between a window that has never been on screen and
    // the one displayed.
    const QImage hidden = form.GetFormImage();
    form.Show();
    // Lets the pending show and paint events run before the window is grabbed.
    QApplication::processEvents();
    form.Memo1->Editor()->clearFocus();  // no caret
    // QImage equality also compares the pixel format, hence the conversion. GetFormImage must
    // itself return RGB32 for this to hold.
    EXPECT_EQ(form.grab().toImage().convertToFormat(QImage::Format_RGB32), hidden);
    form.hide();
}

// The program's road through the Fly window: an application object, a main
// window of its own, the Fly window and the two diagram windows.
class TMainWindowStub : public TForm {
public:
    TMainWindowStub() : TForm(TestDescription(40, 30)) { BindHandlers({}); }
};
TMainWindowStub* MainStub = nullptr;

// The strings are copies, because the pointers handed to the hook need not live longer than the
// call. For the operation, whether it was null is all that is kept.
struct LaunchCall {
    QWidget* owner;
    bool operationNull;
    std::string file, parameters, directory;
    int showCommand;
};

class FlyWindowRoad : public testing::Test {
protected:
    FlyWindowRoad() : app_(argc_, argv_) {
        // Stands in for the real launch, so no process starts and the call is recorded instead.
        // File, parameters and directory go straight into std::string and therefore must not be
        // null.
        SetShellExecuteForTesting([this](QWidget* owner, const char* operation, const char* file,
                                         const char* parameters, const char* directory, int showCommand) {
            launches.push_back({owner, operation == nullptr, file, parameters, directory, showCommand});
        });
        // The stub is created before the other forms, as the program's main window. The launch
        // tests expect it, not Form4, as the owner of the call.
        app_.CreateForm(MainStub);
        app_.CreateForm(Form4);
        app_.CreateForm(Form5);
        app_.CreateForm(Form6);
    }
    // The hook captures this, so it is removed here, before launches and the other members are
    // destroyed.
    ~FlyWindowRoad() override { SetShellExecuteForTesting({}); }

    QPoint CentreOf(const TControl* control) const { return control->BoundsRect().center(); }

    // Runs the program on: true when a handler asked it to end, so that the
    // message loop does not even start.
    bool EndRequested() {
        // A zero timer fires as soon as the message loop turns. If a handler has already asked for
        // the end, Run returns before that and loopRan stays false. Otherwise the timer sets the
        // flag and terminates the application itself, so Run returns in both cases.
        bool loopRan = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            loopRan = true;
            app_.Terminate();
        });
        guard.start(0);
        EXPECT_EQ(app_.Run(), 0);
        return !loopRan;
    }

    // Members are built in the order declared, so argc_, name_ and argv_ must stay above app_,
    // whose constructor takes them. They are also destroyed after it.
    int argc_ = 1;
    char name_[8] = "kovra";
    char* argv_[2] = {name_, nullptr};
    TApplication app_;
    std::vector<LaunchCall> launches;
};

TEST_F(FlyWindowRoad, ViewButtonsShowTheDiagramWindowsAnyNumberOfTimes) {
    Form4->Show();
    ClickAt(Form4, CentreOf(Form4->SpeedButton1));
    EXPECT_TRUE(Form5->isVisible());
    EXPECT_FALSE(Form6->isVisible());
    TForm5* first = Form5;
    ClickAt(Form4, CentreOf(Form4->SpeedButton1));
    // A second click shows the same window again and must not replace it with a new instance.
    EXPECT_EQ(Form5, first);
    ClickAt(Form4, CentreOf(Form4->SpeedButton3));
    EXPECT_TRUE(Form6->isVisible());
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_TRUE(launches.empty());
}

// Each launch button starts the simulator once with its craft's line, then the program ends.
struct FlyButton {
    const char* name;
    // A pointer to member, because the parameter table is built without any form, while the
    // fixture creates a new Form4 for each test. The test joins the two with Form4->*button.
    TSpeedButton* TForm4::*button;
    const char* parameters;
    const char* directory;
};

// FlyWindowRoad already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class FlyButtonTest : public FlyWindowRoad, public testing::WithParamInterface<FlyButton> {};

TEST_P(FlyButtonTest, StartsTheSimulatorWithItsLineThenEndsTheProgram) {
    Form4->Show();
    ClickAt(Form4, CentreOf(Form4->*GetParam().button));
    ASSERT_EQ(launches.size(), 1u);
    const LaunchCall& call = launches[0];
    EXPECT_EQ(call.file, "fly.exe");
    EXPECT_EQ(call.parameters, GetParam().parameters);
    EXPECT_EQ(call.directory, GetParam().directory);
    EXPECT_EQ(call.showCommand, SW_SHOW);
    EXPECT_TRUE(call.operationNull);
    EXPECT_EQ(call.owner, static_cast<QWidget*>(MainStub)) << "owned by the main window, not the Fly window";
    EXPECT_TRUE(EndRequested());
}

// Parameters and directories are compared as exact strings, so the leading space and the letter
// case count. The last argument names the cases after their craft, and such names must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    FlyWindowRoad, FlyButtonTest,
    testing::Values(FlyButton{"FlyJetpack", &TForm4::SpeedButton2, "-pJETPACK -kc3", "C:\\Kovra"},
                    FlyButton{"FlyKovrajet", &TForm4::SpeedButton4, " -kc3", "C:\\kovra"}),
    [](const testing::TestParamInfo<FlyButton>& info) { return std::string(info.param.name); });

TEST_F(FlyWindowRoad, TheSimulatorStartsOnceWhateverFollowsBeforeTheEnd) {
    Form4->Show();
    DoubleClickAt(Form4, CentreOf(Form4->SpeedButton2));  // two clicks
    ClickAt(Form4, CentreOf(Form4->SpeedButton4));
    ASSERT_EQ(launches.size(), 1u);
    // The line of the first click stands: neither the second click nor the other craft's button
    // adds or replaces a launch.
    EXPECT_EQ(launches[0].parameters, "-pJETPACK -kc3");
    EXPECT_TRUE(EndRequested());
}

TEST_F(FlyWindowRoad, APressReleasedOutsideALaunchButtonDoesNothing) {
    Form4->Show();
    const QPoint inside = CentreOf(Form4->SpeedButton2);
    Press(Form4, inside);
    // The point 500, 700 is clear of SpeedButton2, which covers columns 669 to 848 and rows 608 to
    // 667, and of the other buttons, so the release cannot count as a click elsewhere.
    MoveTo(Form4, QPoint(500, 700));
    Release(Form4, QPoint(500, 700));
    EXPECT_TRUE(launches.empty());
    // False means that the loop did start and the guard timer had to end it.
    EXPECT_FALSE(EndRequested());
}

}  // namespace
