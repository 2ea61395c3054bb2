// Density scaling of a description made at 96 pixels per inch.
#include <gtest/gtest.h>

#include "forms/Unit1.h"
#include "tests/unit/ModelTestSupport.h"
#include "ui/Scaling.h"
#include "ui/Screen.h"

namespace {

// Checks the rounding helper first, then ScaleForm, which builds on the same arithmetic. Scaling
// goes in two steps: the window font follows the pixel density, then the text height T measured
// for that font sets the factor T/13 for boxes, client area and elements' own fonts. Most tests
// pass the measuring function in as a lambda, which fixes T and makes the results independent of
// installed fonts. The last one builds the real TForm1 and measures for real.
TEST(MulDivRound, RoundsHalvesAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    };
    // -11 * 144 / 96 is -16.5 and becomes -17, away from zero. 2000000000 * 3 does not fit in an
    // int though the result does, so the product needs a wider type.
    const std::vector<Case> cases = {
        {-11, 120, 96, -14}, {-11, 144, 96, -17}, {753, 720, 96, 5648},           {5, 1, 2, 3},
        {-5, 1, 2, -3},      {7, 1, 3, 2},        {2000000000, 3, 4, 1500000000}, {408, 16, 13, 502},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDivRound(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

// Holds the same box three times: plain, with a font of its own, and nested in a panel. The tests
// reach them by index, so the order of the elements matters.
FormDescription Sample() {
    ElementDesc spot;
    spot.Name = "Image2";
    spot.Left = 408;
    spot.Top = 192;
    spot.Width = 105;
    spot.Height = 105;
    ElementDesc own = spot;
    own.Name = "Label1";
    own.ParentFont = false;
    own.Font = {.Name = "Arial", .Height = -13, .Style = fsBold};
    ElementDesc panel = spot;
    panel.Name = "Panel1";
    panel.Elements = {spot};
    FormDescription desc = TestDescription(1024, 753, {spot, own, panel});
    desc.DesignSize = std::pair(1024, 753);
    return desc;
}

TEST(DensityScaling, AtTheStoredDensityNothingChanges) {
    const FormDescription desc = Sample();
    // A height of 99 would enlarge everything about 7.6 times if it were used, so unchanged values
    // show that it has no effect at 96.
    const FormDescription scaled = ScaleForm(desc, 96, [](const TFontDesc&) { return 99; });
    EXPECT_EQ(scaled.Font, desc.Font);
    EXPECT_EQ(scaled.Elements[0].Left, 408);
    EXPECT_EQ(scaled.ClientWidth, 1024);
}

TEST(DensityScaling, SameTextHeightOnlyChangesTheWindowFont) {
    const FormDescription scaled = ScaleForm(Sample(), 120, [](const TFontDesc& f) {
        EXPECT_EQ(f.Height, -14);  // -11 x 120 / 96, rounded
        // T = 13 makes the factor 13/13, so boxes and Label1's own font stay as they are even at
        // 120.
        return 13;
    });
    EXPECT_EQ(scaled.Font.Height, -14);
    EXPECT_EQ(scaled.Elements[0].Width, 105);
    EXPECT_EQ(scaled.Elements[1].Font.Height, -13);
    EXPECT_EQ(scaled.ClientHeight, 753);
}

struct DensityCase {
    int ppi;
    int textHeight;  // T measured for the scaled window font
    int fontHeight;  // the window font after step 1
    // Edges are scaled and rounded, and the size is their difference: at T = 16 the height is 366
    // - 236 = 130, whereas 105 * 16 / 13 alone would round to 129.
    QRect spot;      // Image2 scaled
    QSize client;
    int ownFontHeight;
};

TEST(DensityScaling, BoxesClientAreaAndOwnFontsScaleByTOver13) {
    const std::vector<DensityCase> cases = {
        // 120 ppi: T = 16. Left 408*16/13 = 502.15 -> 502; right 513*16/13 = 631.4 -> 631; bottom 297*16/13 =
        // 365.5 -> 366.
        // Own font -13 px at 120 ppi is 8 pt; 8*16/13 = 9.8 -> 10 pt; at 120 ppi 16.7 -> -17 px.
        {120, 16, -14, QRect(502, 236, 129, 130), QSize(1260, 927), -17},
        // 144 ppi: T = 19. 408*19/13 = 596.3 -> 596; 513*19/13 = 749.8 -> 750; 192*19/13 = 280.6 -> 281;
        // 297*19/13 = 434.1 -> 434. Own font: 13*72/144 = 6.5 -> 7 pt; 7*19/13 = 10.2 -> 10 pt -> 20 px.
        {144, 19, -17, QRect(596, 281, 154, 153), QSize(1497, 1101), -20},
    };
    for (const DensityCase& c : cases) {
        const FormDescription scaled = ScaleForm(Sample(), c.ppi, [&](const TFontDesc& f) {
            EXPECT_EQ(f.Height, c.fontHeight);
            return c.textHeight;
        });
        const ElementDesc& e = scaled.Elements[0];
        EXPECT_EQ(QRect(e.Left, e.Top, e.Width, e.Height), c.spot) << c.ppi;
        EXPECT_EQ(QSize(scaled.ClientWidth, scaled.ClientHeight), c.client) << c.ppi;
        EXPECT_EQ(scaled.DesignSize, std::pair(c.client.width(), c.client.height())) << c.ppi;
        EXPECT_EQ(scaled.Elements[1].Font.Height, c.ownFontHeight) << c.ppi;
        // The nested box has the same numbers as the outer one, so an equal result shows it was
        // scaled once, not again through its panel.
        const ElementDesc& nested = scaled.Elements[2].Elements[0];
        EXPECT_EQ(QRect(nested.Left, nested.Top, nested.Width, nested.Height), c.spot) << "nested " << c.ppi;
    }
}

TEST(DensityScaling, TheMainMenuAtSimulatedDensitiesKeepsItsPictureUnscaled) {
    for (int ppi : {120, 144}) {
        // Has to be set before the form is built, and is reset right after so that later tests are
        // not affected. The form keeps the density it was built with, as the last check shows.
        SimulateScreenPixelsPerInch(ppi);
        TForm1 form;
        SimulateScreenPixelsPerInch(0);
        TFontDesc font;
        font.Height = MulDivRound(-11, ppi, 96);
        const int t = MeasureTextHeight(font);
        // With T = 13 the factor would be 1 and the checks below would prove nothing.
        ASSERT_NE(t, 13) << "the substitute face measures 13 at " << ppi;
        // 513 and 297 are the right and bottom edges, 408 + 105 and 192 + 105.
        EXPECT_EQ(form.Image2->BoundsRect(), QRect(MulDivRound(408, t, 13), MulDivRound(192, t, 13),
                                                   MulDivRound(513, t, 13) - MulDivRound(408, t, 13),
                                                   MulDivRound(297, t, 13) - MulDivRound(192, t, 13)));
        EXPECT_EQ(form.ClientRect().size(), QSize(MulDivRound(1024, t, 13), MulDivRound(753, t, 13)));
        EXPECT_EQ(form.Image1->BoundsRect(), QRect(QPoint(0, 0), form.ClientRect().size()));
        // The box grows with the client area while the picture keeps its own pixel size.
        EXPECT_EQ(form.Image1->DestRect().size(), QSize(1024, 768));
        EXPECT_EQ(form.PixelsPerInch(), ppi);
    }
}

}  // namespace
