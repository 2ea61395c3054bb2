/*
 * Composes the menu picture on a single image from back to front: ground, starburst, ball, spheres
 * with their labels, then the title and the two bottom lines. Later layers blend with the pixels
 * already there, so the order of the calls is part of the result. A sphere's look is a set of
 * functions over the unit sphere, built first and handed to the shared shading code, while
 * position, label and click area travel beside it in a table. The noise and random seeds are
 * fixed, so runs of the same build repeat the picture.
 */
#include <QPainter>
#include <QRadialGradient>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "Art.h"
#include "BriefingArt.h"
#include "graphics/PictureTexts.h"

// The main menu: title, a red ball in a starburst, four labelled spheres
// (each inside the hot spot that the menu window lays over it) and two lines
// of lettering at the bottom.

namespace {

constexpr double kPi = 3.14159265358979323846;

void PaintGround(QImage& image) {
    const QColor ground(188, 138, 147);
    for (int y = 0; y < image.height(); ++y) {
        // Writing whole QRgb values needs a 32-bit image format, which PaintMainMenu chooses.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double cloud = BriefingFbm(x / 220.0, y / 220.0, 0.5, 4, 11) - 0.5;
            const double grain = BriefingNoise(x * 0.9, y * 0.9, 3.0, 12) - 0.5;
            const double dx = (x - 512.0) / 700.0, dy = (y - 360.0) / 600.0;
            // Clouds shift brightness by at most 0.035, grain by 0.0125, and the last term runs
            // from +0.0175 at (512, 360) to about -0.017 in the bottom corners. So k stays between
            // about 0.93 and 1.07, and 188 becomes at most 200; the cap at 255 matters only for a
            // lighter ground.
            const double k = 1.0 + 0.07 * cloud + 0.025 * grain + 0.035 * (0.5 - (dx * dx + dy * dy));
            line[x] = qRgb(std::min(255, int(ground.red() * k)), std::min(255, int(ground.green() * k)),
                           std::min(255, int(ground.blue() * k)));
        }
    }
}

void PaintStarburst(QImage& image, QPointF centre) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Each ray takes four numbers from this sequence, so an added or removed draw changes every
    // later ray.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int rays = 56;
    for (int i = 0; i < rays; ++i) {
        // A ray's slot is 360 / 56, about 6.4 degrees, and the jitter covers at most 0.6 of it, so
        // neighbours stay in order and at least 2.5 degrees apart.
        const double angle = 2 * kPi * (i + 0.6 * unit(random)) / rays;
        // Odd rays reach 170 to 370 pixels, even ones 250 to 450. The product of two draws
        // averages a quarter, which makes long rays rare.
        const double length = 170 + 200 * unit(random) * unit(random) + (i % 2 ? 0 : 80);
        const double half = 0.012 + 0.03 * unit(random);
        QPolygonF ray;
        ray << centre + QPointF(std::cos(angle + kPi / 2), std::sin(angle + kPi / 2)) * 2.0
            << centre + QPointF(std::cos(angle - half), std::sin(angle - half)) * length
            << centre + QPointF(std::cos(angle + half), std::sin(angle + half)) * length
            << centre + QPointF(std::cos(angle - kPi / 2), std::sin(angle - kPi / 2)) * 2.0;
        // The gradient's radius is this ray's own length, so its outer corners land where alpha
        // reaches 0 and no hard end shows.
        QRadialGradient fade(centre, length);
        fade.setColorAt(0.0, QColor(255, 255, 255, 250));
        fade.setColorAt(0.35, QColor(255, 252, 248, 170));
        fade.setColorAt(1.0, QColor(255, 250, 250, 0));
        p.setBrush(fade);
        p.drawPolygon(ray);
    }
    // Drawn after the rays to hide where they meet. At the rim of the 75-pixel ball, 37.5 / 125 =
    // 0.3 of the way out, its alpha is still about 214.
    QRadialGradient glow(centre, 125);
    glow.setColorAt(0.0, QColor(255, 255, 255, 255));
    glow.setColorAt(0.4, QColor(255, 255, 255, 200));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(glow);
    p.drawEllipse(centre, 125, 125);
}

BriefingSurface RedBall() {
    BriefingSurface s;
    s.albedo = [](double, double, double) { return QColor(216, 36, 0); };
    s.specular = 0.95;
    s.shininess = 70;
    s.rimGloss = 0.5;
    return s;
}

BriefingSurface MottledIntro() {
    BriefingSurface s;
    s.albedo = [](double x, double y, double z) {
        const double blotch = BriefingFbm(x * 3.2, y * 3.2, z * 3.2, 4, 21);
        const double fleck = BriefingNoise(x * 14, y * 14, z * 14, 22);
        // The weight is 0 at a blotch of 0.38 and 1 at 0.63; noise outside that range gives
        // BriefingMix weights below 0 or above 1.
        QColor c = BriefingMix(QColor(36, 74, 26), QColor(104, 64, 30), (blotch - 0.38) * 4.0);
        return BriefingMix(c, QColor(20, 40, 14), (fleck - 0.7) * 2.5);
    };
    s.height = [](double x, double y, double z) { return BriefingFbm(x * 6, y * 6, z * 6, 3, 23); };
    s.bumpStrength = 0.6;
    s.specular = 0.18;
    s.shininess = 14;
    return s;
}

BriefingSurface PittedControls() {
    BriefingSurface s;
    // Depth of a pit: 1 at a cell point, falling to 0 at distance 0.32, so a distance of 0.08
    // gives 0.75. Colour and relief both use it, which keeps the dark spots in the hollows.
    auto pit = [](double x, double y, double z) {
        const double d = BriefingCells(x * 4.5, y * 4.5, z * 4.5, 31);
        return BriefingClamp01((0.32 - d) / 0.32);
    };
    // The capture is by value because the surface outlives this function; a reference to pit would
    // dangle.
    s.albedo = [pit](double x, double y, double z) {
        const double t =
            BriefingClamp01(0.15 - 0.6 * y + 0.25 * (BriefingFbm(x * 3, y * 3, z * 3, 3, 32) - 0.5));
        QColor c = BriefingMix(QColor(222, 92, 8), QColor(250, 200, 40), t);
        return BriefingMix(c, QColor(120, 40, 0), pit(x, y, z) * 0.75);
    };
    s.height = [pit](double x, double y, double z) {
        return -pit(x, y, z) * 1.4 + 0.5 * BriefingFbm(x * 16, y * 16, z * 16, 2, 33);
    };
    s.bumpStrength = 1.1;
    s.specular = 0.22;
    s.shininess = 16;
    return s;
}

// Returns 0 along the middle of a groove and 1 midway between two. The angle plus a multiple of
// the radius makes a spiral with four arms around (-0.15, 0.2), bent by the noise. atan2 jumps by
// a full turn on one side of that centre; the factor 2.0 turns this into whole periods of the
// sine. A factor that is not a multiple of 0.5 would show a seam there.
double FlyGroove(double x, double y, double z) {
    const double warp = BriefingFbm(x * 1.6 + 3, y * 1.6, z * 1.6, 3, 41);
    const double swirl = std::atan2(y - 0.2, x + 0.15) + 4.5 * std::hypot(x + 0.15, y - 0.2) + 2.2 * warp;
    return std::fabs(std::sin(swirl * 2.0));
}

BriefingSurface GlossyFly() {
    BriefingSurface s;
    s.albedo = [](double x, double y, double z) {
        const double g = FlyGroove(x, y, z);
        const QColor orange = BriefingMix(QColor(250, 150, 30), QColor(226, 96, 8), 0.5 + 0.5 * y);
        const QColor teal = BriefingMix(QColor(10, 96, 100), QColor(40, 170, 165), g / 0.2);
        // Teal up to 0.2, then a blend that is half orange at 0.26 and fully orange at 0.32. The
        // relief begins to sink at 0.34, just outside the colour edge.
        return BriefingMix(teal, orange, (g - 0.2) / 0.12);
    };
    s.height = [](double x, double y, double z) {
        return -BriefingClamp01((0.34 - FlyGroove(x, y, z)) / 0.34);
    };
    s.bumpStrength = 0.5;
    s.specular = 0.85;
    s.shininess = 55;
    s.rimGloss = 0.45;
    return s;
}

BriefingSurface RidgedQuit() {
    BriefingSurface s;
    // Stripes across the x + y diagonal, 2 pi / 34 = 0.18 apart in that sum, or about 6 pixels on
    // this sphere. The noise shifts them by up to 2 radians, a third of a stripe.
    auto ridge = [](double x, double y, double z) {
        return 0.5 + 0.5 * std::sin((x + y) * 34.0 + 2.0 * BriefingFbm(x * 3, y * 3, z * 3, 2, 51));
    };
    s.albedo = [ridge](double x, double y, double z) {
        return BriefingMix(QColor(18, 58, 24), QColor(52, 112, 46), ridge(x, y, z));
    };
    s.height = ridge;
    s.bumpStrength = 0.35;
    s.specular = 0.3;
    s.shininess = 24;
    return s;
}

// Nothing derives one field from another: moving a sphere means changing its centre, labelBox and
// hotSpot together, and the menu window's rectangle with them.
struct Sphere {
    QPointF centre;
    double diameter;
    BriefingSurface surface;
    QString label;
    QRectF labelBox;  // the label's ink box
    QColor labelColour;
    QRect hotSpot;  // the menu window's clickable rectangle over this sphere
};

// The sphere, its shadow and its label must lie inside the hot spot, or a
// click on them would miss.
void CheckInsideHotSpot(const Sphere& sphere, const QPointF& shadowCentre, double shadowRadius) {
    const double r = sphere.diameter / 2;
    const QRectF hot(sphere.hotSpot);
    // The label grows by 2 pixels at the upper left and 4 at the lower right, for the 1.3 pixels
    // of outline outside the letters and a shadow offset of 2.
    const QRectF drawn = QRectF(sphere.centre - QPointF(r, r), QSizeF(2 * r, 2 * r))
                             .united(QRectF(shadowCentre - QPointF(shadowRadius, shadowRadius),
                                            QSizeF(2 * shadowRadius, 2 * shadowRadius)))
                             .united(sphere.labelBox.adjusted(-2, -2, 4, 4));
    if (!hot.contains(drawn))
        throw std::runtime_error("the " + sphere.label.toStdString() + " sphere leaves its hot spot");
}

void PaintSphere(QImage& image, const Sphere& sphere, const QFont& font) {
    const double r = sphere.diameter / 2;
    const QPointF shadowCentre = sphere.centre + QPointF(r * 0.08, r * 0.1);
    // Checked before this sphere is painted; the exception leaves PaintMainMenu, so a bad layout
    // yields no picture.
    CheckInsideHotSpot(sphere, shadowCentre, r * 0.98);
    BriefingPaintShadow(image, shadowCentre, r * 0.98, r * 0.98, 0.35);
    BriefingPaintSphere(image, sphere.centre, sphere.diameter, sphere.surface);
    const QPainterPath label = BriefingFittedText(sphere.label, font, sphere.labelBox);
    QPainter outline(&image);
    outline.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the letter edge and the fill then covers its inner half, leaving a
    // 1.3-pixel dark border.
    outline.strokePath(label, QPen(QColor(30, 16, 8, 210), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An image takes one active painter at a time, so this one must end before the next helper
    // works on it.
    outline.end();
    BriefingPaintEmbossed(image, label, BriefingMix(sphere.labelColour, Qt::white, 0.2),
                          BriefingMix(sphere.labelColour, Qt::black, 0.15), 0.8, QPointF(2, 2), 230);
}

QRectF Centred(QPointF centre, double width, double height) {
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

void PaintLettering(QImage& image, const QString& family) {
    // The size sets no letter height, since the outlines are scaled to their boxes: the title
    // comes out 76 pixels high, the subtitle 30. A longer text is squeezed, not cut off.
    QFont heavy(family);
    heavy.setPixelSize(120);
    heavy.setBold(true);
    // Inclusive pixel spans, so the boxes are one pixel wider and taller.
    const QPainterPath title = BriefingFittedText(QString::fromUtf8(picture_text::kMainMenuTitle.data()),
                                                  heavy, QRectF(248, 45, 528, 76), 0.3);
    BriefingPaintEmbossed(image, title, QColor(140, 232, 40), QColor(76, 170, 0), 2.5, QPointF(6, 7), 150);

    const QColor gold(253, 203, 2);
    const QPainterPath subtitle = BriefingFittedText(
        QString::fromUtf8(picture_text::kMainMenuSubtitle.data()), heavy, QRectF(44, 654, 936, 30));
    BriefingPaintEmbossed(image, subtitle, BriefingMix(gold, Qt::white, 0.25),
                          BriefingMix(gold, Qt::black, 0.12), 1.2, QPointF(3, 3), 170);
    const QPainterPath credit = BriefingFittedText(QString::fromUtf8(picture_text::kMainMenuCredit.data()),
                                                   heavy, QRectF(157, 718, 639, 26));
    BriefingPaintEmbossed(image, credit, BriefingMix(gold, Qt::white, 0.25),
                          BriefingMix(gold, Qt::black, 0.12), 1.0, QPointF(2.5, 2.5), 160);
}

}  // namespace

QImage PaintMainMenu() {
    // The new image's pixels are uninitialised; PaintGround must run first because it sets every
    // one.
    QImage image(1024, 768, QImage::Format_RGB32);
    const QString family = LoadArtFont("DejaVuSans-Bold.ttf");
    QFont bold(family);
    bold.setPixelSize(60);
    bold.setBold(true);

    PaintGround(image);
    const QPointF ball(169, 320);
    PaintStarburst(image, ball);
    BriefingPaintSphere(image, ball, 75, RedBall());

    const QColor yellow(240, 205, 32);
    const Sphere spheres[] = {
        {{463, 243},
         87,
         MottledIntro(),
         QString::fromUtf8(picture_text::kIntroSphere.data()),
         Centred({463, 243}, 62, 19),
         yellow,
         {408, 192, 105, 105}},
        {{715, 291},
         123,
         PittedControls(),
         QString::fromUtf8(picture_text::kControlsSphere.data()),
         Centred({715, 291}, 98, 20),
         yellow,
         {616, 216, 169, 145}},
        {{551, 475},
         155,
         GlossyFly(),
         QString::fromUtf8(picture_text::kFlySphere.data()),
         QRectF(513, 458, 79, 50),
         QColor(103, 203, 1),
         {448, 392, 193, 169}},
        {{817, 485},
         91,
         RidgedQuit(),
         QString::fromUtf8(picture_text::kQuitSphere.data()),
         Centred({817, 487}, 62, 24),
         yellow,
         {760, 432, 113, 105}},
    };
    // The four hot spots do not overlap and each sphere is checked against its own, so the order
    // of the table does not affect the picture.
    for (const Sphere& sphere : spheres) PaintSphere(image, sphere, bold);
    PaintLettering(image, family);
    return image;
}
