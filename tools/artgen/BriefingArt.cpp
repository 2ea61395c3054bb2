/*
 * Computes the noise, letter outlines and shaded pixels that the briefing pictures are put
 * together from. No state is kept between calls, and the noise functions all rest on one integer
 * hash, so equal arguments give equal noise. The image functions change the picture in place and
 * build on what is already there, so order matters: ground first, then a shadow, then the sphere,
 * whose edge blends with the pixels beneath it.
 */
#include "BriefingArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Folds the coordinates in one after another with rotations between them, so swapping x and y
// gives a different value. Negative coordinates wrap to large unsigned numbers, which is well
// defined.
uint32_t Hash(int x, int y, int z, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= uint32_t(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xC2B2AE3Du;
    h = (h << 11) | (h >> 21);
    h ^= uint32_t(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Uses the low 24 bits only; both 0 and 1 can come out.
double Unit(uint32_t h) { return double(h & 0xFFFFFF) / double(0xFFFFFF); }

// Fade(0) = 0, Fade(0.5) = 0.5 and Fade(1) = 1, with zero first and second derivatives at both
// ends, so the noise shows no creases where lattice cells meet.
double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

double BriefingClamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Alpha is not mixed: the result is opaque whatever a and b carry.
QColor BriefingMix(const QColor& a, const QColor& b, double t) {
    t = BriefingClamp01(t);
    return QColor::fromRgbF(float(Lerp(a.redF(), b.redF(), t)), float(Lerp(a.greenF(), b.greenF(), t)),
                            float(Lerp(a.blueF(), b.blueF(), t)));
}

double BriefingNoise(double x, double y, double z, uint32_t seed) {
    // Floor, not a plain cast, keeps the cells even below zero: x = -0.25 gives cell -1 and
    // fraction 0.75.
    const int xi = int(std::floor(x)), yi = int(std::floor(y)), zi = int(std::floor(z));
    const double u = Fade(x - xi), v = Fade(y - yi), w = Fade(z - zi);
    auto at = [&](int dx, int dy, int dz) { return Unit(Hash(xi + dx, yi + dy, zi + dz, seed)); };
    const double x00 = Lerp(at(0, 0, 0), at(1, 0, 0), u), x10 = Lerp(at(0, 1, 0), at(1, 1, 0), u);
    const double x01 = Lerp(at(0, 0, 1), at(1, 0, 1), u), x11 = Lerp(at(0, 1, 1), at(1, 1, 1), u);
    return Lerp(Lerp(x00, x10, v), Lerp(x01, x11, v), w);
}

// Dividing by the summed amplitudes keeps the range: three octaves weigh 1 + 0.5 + 0.25 = 1.75.
// octaves must be at least 1, or this ends as 0 / 0.
double BriefingFbm(double x, double y, double z, int octaves, uint32_t seed) {
    double sum = 0, amplitude = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * BriefingNoise(x, y, z, seed + uint32_t(i) * 7919u);
        total += amplitude;
        amplitude *= 0.5;
        // A factor slightly off 2 keeps the lattices of successive octaves from lining up.
        x *= 2.03;
        y *= 2.03;
        z *= 2.03;
    }
    return sum / total;
}

double BriefingCells(double x, double y, double z, uint32_t seed) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y)), zi = int(std::floor(z));
    // Larger than any distance that can win: the point in the sample's own cell is at most
    // sqrt(3), about 1.73, away.
    double best = 9.0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const uint32_t h = Hash(xi + dx, yi + dy, zi + dz, seed);
                // One hash per cell supplies all three offsets; the extra multiplications make y
                // and z differ from x.
                const double px = xi + dx + Unit(h), py = yi + dy + Unit(h * 747796405u + 1),
                             pz = zi + dz + Unit(h * 2891336453u + 7);
                best = std::min(best, std::hypot(px - x, py - y, pz - z));
            }
    return best;
}

// Width and height are scaled separately, so letters stretch if the box has other proportions than
// the text. The text must leave ink with some width and height, since both are divisors.
QPainterPath BriefingFittedText(const QString& text, const QFont& font, const QRectF& box, double gapEm) {
    QPainterPath path;
    const QFontMetricsF metrics(font);
    double pen = 0;
    if (gapEm == 0.0) {
        path.addText(0, 0, font, text);
    } else {
        // Letters are placed one by one from their own advances. The gap needs a font sized in
        // pixels, as pixelSize() is -1 for one sized in points.
        for (const QChar c : text) {
            path.addText(pen, 0, font, QString(c));
            pen += metrics.horizontalAdvance(c) + gapEm * font.pixelSize();
        }
    }
    const QRectF ink = path.boundingRect();
    // The step added last acts first: ink goes to the origin, is scaled, then moves to the box.
    // With ink 50 wide starting at x = 2 and a box 200 wide at 100, x = 52 becomes 50, then 200,
    // then 300.
    QTransform fit;
    fit.translate(box.left(), box.top());
    fit.scale(box.width() / ink.width(), box.height() / ink.height());
    fit.translate(-ink.left(), -ink.top());
    return fit.map(path);
}

// The image must have 32-bit pixels, as scan lines are read as QRgb. albedo must be set; height
// may be empty.
void BriefingPaintSphere(QImage& image, QPointF centre, double diameter, const BriefingSurface& surface) {
    const double r = diameter / 2.0;
    // Light from the upper left and a little in front.
    const double lx = -0.45, ly = -0.6, lz = 0.66;
    const double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double Lx = lx / ll, Ly = ly / ll, Lz = lz / ll;
    // Half-way vector between the light and the viewer at (0, 0, 1), used for the highlight.
    const double hl = std::sqrt(Lx * Lx + Ly * Ly + (Lz + 1) * (Lz + 1));
    const double Hx = Lx / hl, Hy = Ly / hl, Hz = (Lz + 1) / hl;
    // One pixel in unit sphere coordinates, the step for measuring the relief's slope.
    const double eps = 1.0 / r;

    const int x0 = std::max(0, int(std::floor(centre.x() - r - 1)));
    const int x1 = std::min(image.width() - 1, int(std::ceil(centre.x() + r + 1)));
    const int y0 = std::max(0, int(std::floor(centre.y() - r - 1)));
    const int y1 = std::min(image.height() - 1, int(std::ceil(centre.y() + r + 1)));
    for (int py = y0; py <= y1; ++py) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = x0; px <= x1; ++px) {
            const double dx = px + 0.5 - centre.x(), dy = py + 0.5 - centre.y();
            const double dist = std::hypot(dx, dy);
            // Falls from 1 to 0 across the pixel astride the edge: with r = 10, a distance of 9.5
            // gives 1, 10 gives 0.5 and 10.5 gives 0.
            const double coverage = BriefingClamp01(r - dist + 0.5);
            if (coverage <= 0) continue;
            double x = dx / r, y = dy / r;
            const double rr = x * x + y * y;
            // Edge pixels can lie on or outside the unit circle. Pulling them in keeps z at about
            // 0.022 or more, so the surface functions get a point on the sphere.
            if (rr > 0.9995) {
                const double s = std::sqrt(0.9995 / rr);
                x *= s;
                y *= s;
            }
            const double z = std::sqrt(std::max(0.0, 1.0 - x * x - y * y));
            double nx = x, ny = y, nz = z;
            if (surface.height && surface.bumpStrength != 0.0) {
                const double h = surface.height(x, y, z);
                const double hx = (surface.height(x + eps, y, z) - h) / eps;
                const double hy = (surface.height(x, y + eps, z) - h) / eps;
                // Tilts the normal away from rising relief; it must be normalised again before the
                // dot products below.
                nx -= surface.bumpStrength * hx * 0.05;
                ny -= surface.bumpStrength * hy * 0.05;
                const double n = std::sqrt(nx * nx + ny * ny + nz * nz);
                nx /= n;
                ny /= n;
                nz /= n;
            }
            const QColor base = surface.albedo(x, y, z);
            const double diffuse = std::max(0.0, nx * Lx + ny * Ly + nz * Lz);
            const double highlight = std::pow(std::max(0.0, nx * Hx + ny * Hy + nz * Hz), surface.shininess);
            // Bounce light from the ground keeps the shadow side from going flat black.
            const double bounce = 0.12 * BriefingClamp01(y) * BriefingClamp01(1.0 - z);
            const double light = 0.22 + 0.85 * diffuse + bounce;
            const double limb = 0.75 + 0.25 * z;
            // A glossy rim mirrors the ground around it (Fresnel-like).
            const double rim = surface.rimGloss * std::pow(1.0 - nz, 3.0);
            // Read before the pixel is overwritten: it serves both as the mirrored ground and as
            // the background of the soft edge.
            const QColor under = QColor::fromRgb(line[px]);
            auto channel = [&](double c, double ground) {
                return BriefingClamp01(Lerp(c * light * limb, ground, rim) + surface.specular * highlight);
            };
            const double red = channel(base.redF(), under.redF());
            const double green = channel(base.greenF(), under.greenF());
            const double blue = channel(base.blueF(), under.blueF());
            line[px] = qRgb(int(255 * Lerp(under.redF(), red, coverage) + 0.5),
                            int(255 * Lerp(under.greenF(), green, coverage) + 0.5),
                            int(255 * Lerp(under.blueF(), blue, coverage) + 0.5));
        }
    }
}

// Darkening is strongest at the centre and eases out to nothing at the ellipse. With strength 0.6,
// the factor is 0.4 in the centre and 0.85 where d = 0.5. Keep strength within 0 to 1 so that it
// never turns negative.
void BriefingPaintShadow(QImage& image, QPointF centre, double rx, double ry, double strength) {
    const int x0 = std::max(0, int(centre.x() - rx)), x1 = std::min(image.width() - 1, int(centre.x() + rx));
    const int y0 = std::max(0, int(centre.y() - ry)), y1 = std::min(image.height() - 1, int(centre.y() + ry));
    for (int py = y0; py <= y1; ++py) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        for (int px = x0; px <= x1; ++px) {
            const double u = (px + 0.5 - centre.x()) / rx, v = (py + 0.5 - centre.y()) / ry;
            const double d = u * u + v * v;
            if (d >= 1) continue;
            const double k = 1.0 - strength * (1 - d) * (1 - d);
            const QRgb c = line[px];
            line[px] = qRgb(int(qRed(c) * k), int(qGreen(c) * k), int(qBlue(c) * k));
        }
    }
}

namespace {

// Averages with a running sum, so the cost per pixel does not grow with radius. Beyond the ends
// the outermost pixel is repeated. dst must not overlap src, because pixels behind the current one
// are still read.
void BlurLine(const QRgb* src, QRgb* dst, int count, int stride, int radius) {
    const int window = 2 * radius + 1;
    int sum[4] = {0, 0, 0, 0};
    auto at = [&](int i) { return src[size_t(std::clamp(i, 0, count - 1)) * stride]; };
    for (int i = -radius; i <= radius; ++i) {
        const QRgb c = at(i);
        sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c), sum[3] += qAlpha(c);
    }
    for (int i = 0; i < count; ++i) {
        dst[i] = qRgba(sum[0] / window, sum[1] / window, sum[2] / window, sum[3] / window);
        // Slides the window by one: with radius 2, going from pixel 0 to 1 drops index -2 and adds
        // index 3.
        const QRgb out = at(i - radius), in = at(i + radius + 1);
        sum[0] += qRed(in) - qRed(out), sum[1] += qGreen(in) - qGreen(out);
        sum[2] += qBlue(in) - qBlue(out), sum[3] += qAlpha(in) - qAlpha(out);
    }
}

}  // namespace

// Each pass blurs rows, then columns, through one line buffer long enough for either. Three passes
// of radius 2 reach 6 pixels out. The caller's pixel format is restored at the end.
void BriefingBlur(QImage& image, int radius) {
    const QImage::Format format = image.format();
    QImage work = image.convertToFormat(QImage::Format_ARGB32);
    const int w = work.width(), h = work.height();
    std::vector<QRgb> line(size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(work.scanLine(y));
            BlurLine(row, line.data(), w, 1, radius);
            std::copy(line.begin(), line.begin() + w, row);
        }
        QRgb* base = reinterpret_cast<QRgb*>(work.bits());
        // Counted in pixels, not bytes, as BlurLine steps through QRgb values.
        const int stride = int(work.bytesPerLine() / 4);
        for (int x = 0; x < w; ++x) {
            BlurLine(base + x, line.data(), h, stride, radius);
            for (int y = 0; y < h; ++y) base[size_t(y) * stride + x] = line[size_t(y)];
        }
    }
    image = work.convertToFormat(format);
}

void BriefingPaintEmbossed(QImage& image, const QPainterPath& path, const QColor& top, const QColor& bottom,
                           double bevel, QPointF shadowOffset, int shadowAlpha) {
    const QRectF box = path.boundingRect();
    if (shadowAlpha > 0) {
        QImage shadow(image.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        QPainter sp(&shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.fillPath(path.translated(shadowOffset), QColor(40, 10, 20, shadowAlpha));
        // The painter must let go of the layer before the blur replaces the image.
        sp.end();
        BriefingBlur(shadow, 2);
        QPainter p(&image);
        p.drawImage(0, 0, shadow);
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    p.fillPath(path, fill);
    // Cuts off the halves of the bevel strokes that fall outside the letters.
    p.setClipPath(path);
    const QColor light = BriefingMix(top, Qt::white, 0.55), dark = BriefingMix(bottom, Qt::black, 0.45);
    // Shifted down and right, the outline's upper-left edges land inside the path and its
    // lower-right ones outside. For a shape from x = 0 to 100 and bevel 2, the light stroke covers
    // 0.6 to 3.4, while its twin at 102 is clipped away. The dark stroke works the other way
    // round.
    p.strokePath(path.translated(bevel, bevel),
                 QPen(QColor(light.red(), light.green(), light.blue(), 200), bevel * 1.4));
    p.strokePath(path.translated(-bevel, -bevel),
                 QPen(QColor(dark.red(), dark.green(), dark.blue(), 200), bevel * 1.4));
}
