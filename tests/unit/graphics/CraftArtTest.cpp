// The two craft pictures: the window shows only their top-left part, so the
// margin, the field and the cut-off must hold exactly the stated colours.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <ostream>
#include <vector>

namespace {

// Checks the two craft bitmaps pixel by pixel against a table of rectangles and sample points. The
// parameterised tests run once per entry of Crafts(): one compares chosen samples, the other scans
// the field for pixels that leave the figure's bounds. Two further tests load one picture each by
// name and check strips of margin and field that the table does not cover. Each test loads its
// picture afresh, so none depends on another, and colours compare as whole 32-bit words, alpha
// byte included.
constexpr QRgb kMargin = 0xff1111ff;  // 17, 17, 255
constexpr QRgb kField = 0xff0000ff;   // 0, 0, 255

QImage LoadCraft(const char* name) {
    // Converting to RGB32 makes pixel() report an alpha of 0xff, as the constants carry. A file
    // that cannot be read gives a null image, so callers check it before reading pixels.
    return QImage(QString(KOVRA_SOURCE_DIR) + "/assets/" + name).convertToFormat(QImage::Format_RGB32);
}

struct Sample {
    int x, y;
    QRgb colour;
};

struct CraftCase {
    const char* file;
    // Both corner points belong to the rectangle: (86, 12) to (353, 197) is 268 columns by 186
    // rows.
    QRect field;   // the pure-blue field
    QRect figure;  // everything that is neither field nor margin lies here
    std::vector<Sample> samples;
};

void PrintTo(const CraftCase& c, std::ostream* os) { *os << c.file; }

const std::vector<CraftCase>& Crafts() {
    static const std::vector<CraftCase> all = {
        {"jetpack_craft.bmp",
         QRect(QPoint(86, 12), QPoint(353, 197)),
         QRect(QPoint(150, 37), QPoint(235, 169)),
         {{0, 0, kMargin},
          {85, 100, kMargin},
          {86, 12, kField},
          {353, 197, kField},
          {354, 100, kMargin},
          {200, 11, kMargin},
          {100, 190, kField},
          {340, 20, kField},
          {440, 209, kMargin}}},
        {"kovrajet_craft.bmp",
         QRect(QPoint(62, 10), QPoint(377, 195)),
         QRect(QPoint(78, 26), QPoint(359, 194)),
         {{0, 0, kMargin},
          {61, 100, kMargin},
          {62, 10, kField},
          {377, 195, kField},
          {378, 100, kMargin},
          {200, 9, kMargin},
          {70, 20, kField},
          {370, 190, kField},
          {432, 201, kMargin},
          {440, 209, kMargin}}},
    };
    return all;
}

class CraftArtTest : public testing::TestWithParam<CraftCase> {};

TEST_P(CraftArtTest, MarginAndFieldHaveTheirExactColours) {
    const QImage image = LoadCraft(GetParam().file);
    // This must stop the test on a mismatch, because the samples reach (440, 209), the last pixel
    // of this size.
    ASSERT_EQ(image.size(), QSize(441, 210)) << GetParam().file;
    for (const Sample& s : GetParam().samples)
        EXPECT_EQ(image.pixel(s.x, s.y), s.colour) << "at " << s.x << "," << s.y;
}

TEST_P(CraftArtTest, TheCraftStaysInsideItsBoundsOnTheField) {
    const QImage image = LoadCraft(GetParam().file);
    ASSERT_FALSE(image.isNull());
    const QRect& field = GetParam().field;
    const QRect& figure = GetParam().figure;
    int craftPixels = 0;
    // bottom() and right() are the last row and column inside the rectangle, hence <=.
    for (int y = field.top(); y <= field.bottom(); ++y)
        for (int x = field.left(); x <= field.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Anything but pure blue counts as craft, the margin's colour included.
            if (c == kField) continue;
            ++craftPixels;
            ASSERT_TRUE(figure.contains(x, y)) << "stray pixel at " << x << "," << y;
        }
    // A figure, not a speck: at least a tenth of its bounds is painted.
    EXPECT_GT(craftPixels, figure.width() * figure.height() / 10);
}

INSTANTIATE_TEST_SUITE_P(Assets, CraftArtTest, testing::ValuesIn(Crafts()),
                         [](const testing::TestParamInfo<CraftCase>& info) {
                             // Names go by position, so reordering Crafts() would swap them. A
                             // third entry needs a name of its own, since GoogleTest wants them
                             // distinct.
                             return info.index == 0 ? std::string("Jetpack") : std::string("Kovrajet");
                         });

TEST(JetpackCraftArt, CutRowsAndColumnsHoldOnlyTheMargin) {
    const QImage image = LoadCraft("jetpack_craft.bmp");
    ASSERT_EQ(image.size(), QSize(441, 210));
    for (int y = 0; y < 210; ++y)
        for (int x = 0; x < 441; ++x)
            if (x >= 429 || y >= 198) {
                ASSERT_EQ(image.pixel(x, y), kMargin) << "at " << x << "," << y;
            }
}

TEST(KovrajetCraftArt, RaggedStripShowsBelowTheFieldInsideTheBox) {
    const QImage image = LoadCraft("kovrajet_craft.bmp");
    ASSERT_EQ(image.size(), QSize(441, 210));
    // Rows 196 to 201 are the part of the strip that the 433 x 202 box shows:
    // at least as wide as the field, and wider somewhere.
    bool wider = false;
    for (int y = 196; y <= 201; ++y) {
        for (int x = 62; x <= 377; ++x) ASSERT_EQ(image.pixel(x, y), kField) << "at " << x << "," << y;
        // Columns 61 and 378 lie just outside the field's 62 to 377; one blue pixel there in one
        // row is enough.
        wider = wider || image.pixel(61, y) == kField || image.pixel(378, y) == kField;
        EXPECT_EQ(image.pixel(400, y), kMargin);
    }
    EXPECT_TRUE(wider);
    for (int x = 0; x < 441; ++x) EXPECT_EQ(image.pixel(x, 209), kMargin) << "at " << x;
}

}  // namespace
