// The call-out boxes of the two cockpit diagrams, checked on the decoded
// pictures: the window lays its captions into the white interiors, so they
// must sit exactly where the labels go, white inside and framed in yellow.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QString>
#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "graphics/JpegDecoder.h"

namespace {

QString AssetPath(const char* name) { return QString(KOVRA_SOURCE_DIR) + "/assets/" + name; }

// Decoded by the program's own decoder, for a deep screen.
QImage DecodeJpegFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return DecodeJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()),
                      24);
}

struct BoxCase {
    const char* name;
    int left, top, right, bottom;  // the white interior, inclusive
    bool empty;                    // no words drawn: a label is laid over it
    bool leader;
};

// How far a decoded colour may stray from the painted one. The JPEG's 4:2:0
// chroma cannot turn from white to yellow within one pixel: the frame's
// innermost rows come back paler, its outer rows yellow.
struct Tolerance {
    int whiteMin;       // every channel of white at least this
    int yellowRgMin;    // red and green of yellow at least this
    int yellowBMax[4];  // blue of yellow at most this, rings 1 to 4 outside the interior
};

struct Picture {
    const char* file;
    bool jpeg;
    int width, height;
    Tolerance tolerance;
    std::vector<BoxCase> boxes;
};

bool IsWhite(QRgb c, const Tolerance& t) {
    return qRed(c) >= t.whiteMin && qGreen(c) >= t.whiteMin && qBlue(c) >= t.whiteMin;
}

bool IsYellow(QRgb c, const Tolerance& t, int ring) {
    return qRed(c) >= t.yellowRgMin && qGreen(c) >= t.yellowRgMin && qBlue(c) <= t.yellowBMax[ring - 1];
}

bool IsDark(QRgb c) { return qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128; }

QString Where(const char* box, int x, int y, QRgb c) {
    return QString("%1 at %2,%3: %4,%5,%6").arg(box).arg(x).arg(y).arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

const std::vector<Picture>& Pictures() {
    static const std::vector<Picture> all = {
        {"jetpack_cockpit.jpg",
         true,
         641,
         480,
         {228, 195, {255, 175, 85, 85}},
         {
             {"Airspeed", 31, 15, 96, 34, false, true},
             {"Fuel", 62, 94, 124, 112, false, true},
             {"ADF", 152, 92, 215, 114, false, true},
             {"Direction", 244, 93, 306, 114, false, true},
             {"DME", 329, 93, 393, 112, false, true},
             {"VOR", 415, 92, 477, 114, false, true},
             {"Weapon", 498, 93, 561, 112, false, true},
             {"Altitude", 552, 14, 617, 33, true, true},
             {"Power", 44, 402, 109, 421, true, true},
             {"Deflectors", 561, 400, 634, 421, false, true},
         }},
        {"kovrajet_cockpit.bmp",
         false,
         640,
         480,
         {255, 255, {0, 0, 0, 0}},
         {
             {"Speed", 123, 66, 173, 85, true, true},
             {"ADF", 217, 39, 267, 58, true, true},
             {"Weapon", 298, 39, 348, 58, true, true},
             {"VOR", 376, 39, 426, 58, true, true},
             {"Altitude", 472, 66, 522, 85, true, true},
             {"Flaps", 58, 278, 109, 297, true, true},
             {"Gear", 59, 310, 110, 329, true, true},
             {"Brakes", 59, 341, 110, 360, true, true},
             {"Airbrakes", 59, 373, 110, 392, true, true},
             {"Damage", 159, 277, 209, 296, true, true},
             {"Electric Fail", 158, 312, 249, 332, true, true},
             {"Hydraulic Fail", 158, 343, 250, 363, true, true},
             {"Stall", 455, 279, 505, 298, true, true},
             {"Engine Fail", 410, 314, 506, 335, true, true},
             {"Fuel", 411, 343, 506, 365, true, true},
             {"Speed (corner)", 563, 419, 614, 438, true, false},
             {"ADF/DME", 192, 428, 242, 447, true, false},
             {"Horizon", 283, 428, 333, 447, true, false},
             {"Radar", 369, 430, 419, 449, true, false},
             {"HUD", 298, 168, 348, 187, true, false},
         }},
    };
    return all;
}

void PrintTo(const Picture& picture, std::ostream* os) { *os << picture.file; }

class CockpitArtTest : public testing::TestWithParam<Picture> {
protected:
    QImage Load() const {
        const Picture& pic = GetParam();
        const QString path = AssetPath(pic.file);
        return pic.jpeg ? DecodeJpegFile(path) : QImage(path).convertToFormat(QImage::Format_RGB32);
    }
};

// Pixels at Chebyshev distance d outside the interior of a box.
template <typename F>
void ForRing(const BoxCase& b, int d, F visit) {
    for (int x = b.left - d; x <= b.right + d; ++x) {
        visit(x, b.top - d);
        visit(x, b.bottom + d);
    }
    for (int y = b.top - d + 1; y <= b.bottom + d - 1; ++y) {
        visit(b.left - d, y);
        visit(b.right + d, y);
    }
}

TEST_P(CockpitArtTest, HasItsPixelSize) {
    const QImage image = Load();
    ASSERT_FALSE(image.isNull()) << GetParam().file;
    EXPECT_EQ(image.width(), GetParam().width);
    EXPECT_EQ(image.height(), GetParam().height);
}

TEST_P(CockpitArtTest, BoxInteriorsAreWhite) {
    const QImage image = Load();
    ASSERT_FALSE(image.isNull());
    const Tolerance& t = GetParam().tolerance;
    for (const BoxCase& b : GetParam().boxes) {
        int dark = 0, wrong = 0;
        QString first;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x) {
                const QRgb c = image.pixel(x, y);
                const bool edge = x < b.left + 2 || x > b.right - 2 || y < b.top + 2 || y > b.bottom - 2;
                // Black words on white: only greys inside, a white band along the frame.
                const int spread =
                    std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
                const bool ok = (b.empty || edge) ? IsWhite(c, t) : spread <= 40;
                if (!ok && wrong++ == 0) first = Where(b.name, x, y, c);
                if (IsDark(c)) ++dark;
            }
        EXPECT_EQ(wrong, 0) << wrong << " pixels off, first " << qPrintable(first);
        if (b.empty)
            EXPECT_EQ(dark, 0) << b.name;
        else
            EXPECT_GT(dark, 20) << b.name << " carries no words";
    }
}

TEST_P(CockpitArtTest, BoxesHaveYellowFrames) {
    const QImage image = Load();
    ASSERT_FALSE(image.isNull());
    const Tolerance& t = GetParam().tolerance;
    for (const BoxCase& b : GetParam().boxes) {
        int wrong = 0;
        QString first;
        for (int d = 1; d <= 4; ++d)
            ForRing(b, d, [&](int x, int y) {
                const QRgb c = image.pixel(x, y);
                if (!IsYellow(c, t, d) && wrong++ == 0) first = Where(b.name, x, y, c);
            });
        EXPECT_EQ(wrong, 0) << wrong << " pixels off, first " << qPrintable(first);
    }
}

TEST_P(CockpitArtTest, LeaderLinesLeaveOnlyTheBoxesThatHaveThem) {
    const QImage image = Load();
    ASSERT_FALSE(image.isNull());
    // Loose enough for a one-pixel line through the JPEG coder.
    const Tolerance lineTolerance = GetParam().jpeg ? Tolerance{0, 150, {140}} : GetParam().tolerance;
    for (const BoxCase& b : GetParam().boxes) {
        int yellow = 0;
        for (int d = 6; d <= 7; ++d)
            ForRing(b, d, [&](int x, int y) {
                if (image.rect().contains(x, y) && IsYellow(image.pixel(x, y), lineTolerance, 1)) ++yellow;
            });
        if (b.leader)
            EXPECT_GT(yellow, 0) << b.name << " has no leader line";
        else
            EXPECT_EQ(yellow, 0) << b.name << " should stand without a line";
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, CockpitArtTest, testing::ValuesIn(Pictures()),
                         [](const testing::TestParamInfo<Picture>& info) {
                             return info.param.jpeg ? std::string("Jetpack") : std::string("Kovrajet");
                         });

}  // namespace
