// The caption label: sized to its caption once the window is built, filled
// in its colour, caption from the top, broken at blanks with WordWrap.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "controls/TLabel.h"
#include "tests/unit/ModelTestSupport.h"

namespace {

constexpr TFontDesc kArialBold{
    .Name = "Arial", .Height = -11, .Style = fsBold, .Color = clWindowText, .Charset = ANSI_CHARSET};
constexpr TFontDesc kSansSerifBold{.Name = "MS Sans Serif",
                                   .Height = -11,
                                   .Style = fsBold,
                                   .Color = clWindowText,
                                   .Charset = DEFAULT_CHARSET};

ElementDesc Label(std::string_view name, std::string_view caption, QRect stored, TFontDesc font) {
    ElementDesc desc = ElementIn(ElementKind::TLabel, name, stored);
    desc.Caption = caption;
    desc.ParentColor = false;
    desc.Color = clWhite;
    desc.ParentFont = false;
    desc.Font = font;
    return desc;
}

// Labels size themselves when the window completes its loading.
TLabel* LabelOf(TForm& form, std::string_view name) {
    form.EnsureLoaded();
    return dynamic_cast<TLabel*>(form.FindControl(name));
}

// Both labels show the same word in different fonts, and the expected box is the advance width and
// line height of each label's own font. The stored size, such as 43 by 14, is replaced while the
// stored corner, 756 - 700 = 56 and 152 - 100 = 52, stays.
TEST(LabelSizing, TheBoxFitsTheCaptionInItsOwnFontAndKeepsItsCorner) {
    TestForm form(TestDescription(400, 200,
                                  {Label("Label1", "Altitude", {756 - 700, 152 - 100, 43, 14}, kArialBold),
                                   Label("Label5", "Altitude", {120, 104, 44, 13}, kSansSerifBold)}));
    TLabel* arial = LabelOf(form, "Label1");
    TLabel* sansSerif = LabelOf(form, "Label5");
    for (TLabel* label : {arial, sansSerif}) {
        const QFontMetrics metrics(ToQFont(label->Font()));
        EXPECT_EQ(label->Width(), metrics.horizontalAdvance(QStringLiteral("Altitude")));
        EXPECT_EQ(label->Height(), metrics.height());
    }
    EXPECT_EQ(arial->BoundsRect().topLeft(), QPoint(56, 52));
    EXPECT_EQ(sansSerif->BoundsRect().topLeft(), QPoint(120, 104));
    // Equal sizes would suggest that both were measured with one font.
    EXPECT_NE(arial->BoundsRect().size(), sansSerif->BoundsRect().size());
    // The stand-in faces come close to the stored sizes made with the originals.
    EXPECT_NEAR(arial->Width(), 43, 3);
    EXPECT_NEAR(sansSerif->Width(), 44, 3);
    EXPECT_EQ(sansSerif->Height(), 13);
}

// Alignment must not move the box when its width changes from the stored 68: the left edge stays
// at 362 and is not shifted to keep the centre.
TEST(LabelSizing, CentredLabelsKeepTheirLeftEdge) {
    ElementDesc desc = Label("Label11", "Electric Fail", {362, 450, 68, 13}, kSansSerifBold);
    desc.Alignment = taCenter;
    TestForm form(TestDescription(500, 500, {desc}));
    EXPECT_EQ(LabelOf(form, "Label11")->Left(), 362);
    EXPECT_EQ(LabelOf(form, "Label11")->Top(), 450);
}

// First checks the line breaking alone, then a whole label. Widths come from the measured text, so
// the cases sit exactly on the limit whatever font is loaded: at the full width the text stays on
// one line, one pixel less breaks it.
TEST(LabelSizing, WordWrapBreaksAtBlanksToTheStoredWidth) {
    const QFont font = ToQFont(kSansSerifBold);
    const QFontMetrics metrics(font);
    const int electric = metrics.horizontalAdvance(QStringLiteral("Electric"));
    const int both = metrics.horizontalAdvance(QStringLiteral("Electric Fail"));
    struct Case {
        QString text;
        int width;
        QStringList lines;
    };
    // An empty text gives one empty line, not an empty list, and a width of 1 still does not split
    // a word.
    const std::vector<Case> cases = {
        {"Electric Fail", both, {"Electric Fail"}},
        {"Electric Fail", both - 1, {"Electric", "Fail"}},
        {"Electric Fail", 1, {"Electric", "Fail"}},  // a word wider than the box stands alone
        {"Electric  Fail Fail",
         metrics.horizontalAdvance("Fail Fail"),
         {"Electric", "Fail Fail"}},   // blanks at a break are dropped
        {"Power ", 1000, {"Power "}},  // kept when they fit
        {"Power ", metrics.horizontalAdvance("Power"), {"Power"}},
        {" Power", 1000, {" Power"}},
        {"", 10, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakAtBlanks(c.text, font, c.width), c.lines) << c.text.toStdString() << " " << c.width;

    // The stored width holds Electric with 2 pixels to spare but not the next word. After sizing,
    // the box shrinks to the longest line, exactly the advance of Electric, and is two lines high.
    ElementDesc desc = Label("Label2", "Electric Fail", {10, 20, electric + 2, 13}, kSansSerifBold);
    desc.WordWrap = true;
    TestForm form(TestDescription(300, 100, {desc}));
    TLabel* label = LabelOf(form, "Label2");
    EXPECT_EQ(label->DisplayLines(), (QStringList{"Electric", "Fail"}));
    EXPECT_EQ(label->BoundsRect(), QRect(10, 20, electric, 2 * metrics.height()));
}

// A box of 5 by 5 would force a break at the blank if the width were heeded; the label keeps one
// line and grows to the line height.
TEST(LabelSizing, WithoutWordWrapOneLineHowEverNarrowTheStoredBox) {
    TestForm form(
        TestDescription(300, 100, {Label("Label1", "Hydraulic Fail", {0, 0, 5, 5}, kSansSerifBold)}));
    EXPECT_EQ(LabelOf(form, "Label1")->DisplayLines().size(), 1);
    EXPECT_EQ(LabelOf(form, "Label1")->Height(), QFontMetrics(ToQFont(kSansSerifBold)).height());
}

// The stored 1 by 1 box makes sure that the area looked at is the one the label sized for itself.
TEST(LabelLook, OpaqueWhiteBoxWithTheCaptionFromTheTop) {
    TestForm form(TestDescription(120, 60, {Label("Label1", "Airbrakes", {10, 10, 1, 1}, kSansSerifBold)}));
    TLabel* label = LabelOf(form, "Label1");
    EXPECT_TRUE(label->Opaque());
    const QImage image = form.GetFormImage();
    const QRect box = label->BoundsRect();
    int dark = 0;
    QRect ink;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            ASSERT_EQ(qRed(p), qBlue(p)) << "only black, white and greys";
            // Smoothed glyph borders are lighter greys; only clearly dark pixels count as ink for
            // the position checks.
            if (qRed(p) < 96) {
                ++dark;
                ink |= QRect(x, y, 1, 1);
            }
        }
    EXPECT_GT(dark, 30);
    EXPECT_LE(ink.top() - box.top(), 3);  // the text starts at the top
    EXPECT_LE(ink.left() - box.left(), 2);
    // White at two opposite corners and black one pixel past the right and bottom sides show that
    // the fill reaches the box's edges and ends there.
    EXPECT_EQ(image.pixel(box.topLeft()), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(box.bottomRight()), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(box.right() + 1, box.top()), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(box.left(), box.bottom() + 1), qRgb(0, 0, 0));
}

}  // namespace
