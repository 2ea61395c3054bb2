/*
 * Checks the integer arithmetic that turns a size in pixels into printer dots, and the wording of
 * system error texts. ScaleRounded is tested alone first, then through PrintedSize with separate
 * resolutions across and down, then with a fractional density from DevicePixelDensity. The
 * expected sizes are literals, so a change in rounding shows up as a difference of a single dot.
 */
#include <gtest/gtest.h>

#include "printing/PrintSystemError.h"
#include "printing/PrintedSize.h"

namespace {

// Expects value * numerator / denominator as one rounded int; a zero denominator is expected to
// give 0.
struct TScaleCase {
    int value, numerator, denominator, expected;
};

TEST(PrintedSize, EachProductIsDividedOnceAndRoundedHalfAwayFromZero) {
    const TScaleCase cases[] = {
        {753, 720, 96, 5648},                          // 5647.5
        {1024, 600, 96, 6400},  {753, 600, 96, 4706},  // 4706.25
        {1024, 300, 96, 3200},  {753, 300, 96, 2353},  // 2353.125
        {753, 1200, 96, 9413},                         // 9412.5
        {1, 1, 2, 1},           {3, 1, 2, 2},
        {5, 1, 4, 1},  // 0.5, 1.5, 1.25
        {-753, 720, 96, -5648}, {753, -720, 96, -5648},
        {753, 720, -96, -5648}, {-3, 1, 2, -2},
        {0, 600, 96, 0},        {1000000, 1000000, 1000, 1000000000},  // the product exceeds 32 bits
        {753, 720, 0, 0},
    };
    for (const TScaleCase& c : cases) {
        EXPECT_EQ(ScaleRounded(c.value, c.numerator, c.denominator), c.expected)
            << c.value << " * " << c.numerator << " / " << c.denominator;
    }
}

TEST(PrintedSize, CockpitWindowAtCommonResolutions) {
    struct TCase {
        QSize dpi;
        int ppi;
        QSize expected;
    };
    const TCase cases[] = {
        {{600, 600}, 96, {6400, 4706}},  {{300, 300}, 96, {3200, 2353}},
        {{720, 720}, 96, {7680, 5648}},  {{1200, 600}, 96, {12800, 4706}},  // across and down apart
        {{600, 600}, 120, {5120, 3765}},                                    // a 120 ppi screen: 3765 exactly
        {{96, 96}, 96, {1024, 753}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(PrintedSize(QSize(1024, 753), c.dpi, c.ppi), c.expected) << c.dpi.width() << "x" << c.ppi;
    }
}

// Sizes may differ by a dot or two between ratios because the window's edges were already rounded
// to whole pixels: 753 x 1.5 = 1129.5 becomes 1130, and 1130 x 600 / 144 gives 4708 where the
// unscaled window gives 4706.
TEST(PrintedSize, AWindowImageAtTheScreensDevicePixelsPrintsAtTheSameSize) {
    struct TCase {
        double ratio;
        // One number is a whole density, two are a fraction: {624, 5} is 124.8, which is 96 x 1.3
        // held without a floating-point remainder.
        PixelDensity density;  // 96 logical pixels per inch at that ratio
        QSize image;           // a 1024 x 753 window at that ratio, each edge on the nearest pixel
        QSize expected;        // at 600 dots per inch
    };
    const TCase cases[] = {
        {1.0, {96}, {1024, 753}, {6400, 4706}},
        {1.25, {120}, {1280, 941}, {6400, 4705}},    // 941 x 600 / 120 = 4705 exactly
        {1.5, {144}, {1536, 1130}, {6400, 4708}},    // 4708.33
        {2.0, {192}, {2048, 1506}, {6400, 4706}},    // 4706.25
        {1.875, {180}, {1920, 1412}, {6400, 4707}},  // 120 dpi desktop with QT_SCALE_FACTOR 1.5: 4706.67
        {1.3, {624, 5}, {1331, 979}, {6399, 4707}},  // 1331 x 600 x 5 / 624 = 6399.04; 979: 4706.73
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DevicePixelDensity(96, c.ratio), c.density) << c.ratio;
        EXPECT_EQ(PrintedSize(c.image, QSize(600, 600), c.density), c.expected) << c.ratio;
    }
    // Halves away from zero after the one division: 753 x 720 / 96 = 5647.5; 1 x 1 x 2 / 4 = 0.5.
    EXPECT_EQ(PrintedSize(QSize(1, 753), QSize(1, 720), PixelDensity(96)).height(), 5648);
    EXPECT_EQ(PrintedSize(QSize(1, 1), QSize(1, 1), PixelDensity(4, 2)).width(), 1);
}

TEST(PrintSystemError, MessagesInThePlatformWording) {
    EXPECT_EQ(SystemErrorMessage(2), "System Error.  Code: 2.\nNo such file or directory");
    EXPECT_EQ(SystemErrorMessage(111), "System Error.  Code: 111.\nConnection refused");
    EXPECT_EQ(SystemErrorMessage(110), "System Error.  Code: 110.\nConnection timed out");
    // Zero means no error number was set, so the text carries neither a code nor a system message.
    EXPECT_EQ(SystemErrorMessage(0), "A call to an OS function failed");
}

TEST(PrintSystemError, TrailingBlanksAndFullStopsAreCut) {
    EXPECT_EQ(TrimMessageEnd("Destination \"x\" is not accepting jobs."),
              "Destination \"x\" is not accepting jobs");
    // Blanks and stops are cut in any mixture until another character is met, so the stop inside
    // "v1.2" survives and a text of stops alone becomes empty.
    EXPECT_EQ(TrimMessageEnd("Gone . .  "), "Gone");
    EXPECT_EQ(TrimMessageEnd("v1.2 ok"), "v1.2 ok");
    EXPECT_EQ(TrimMessageEnd("..."), "");
}

}  // namespace
