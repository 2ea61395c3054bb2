/*
 * Builds picture parts from repeatable value noise, flat fills without antialiasing, and digits
 * made of seven rectangles. Noise climbs from hashed lattice points through interpolation and
 * summed octaves to a mottled image, which the outside view uses for its ground. Nothing is kept
 * between calls, so equal arguments give equal noise. Functions that alter a caller's painter
 * settings save and restore them, while the digit code fills rectangles under the settings already
 * in force.
 */
#include "FlightArt.h"

#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <cstdint>

namespace {

double Lattice(int x, int y, int seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates and large products hash the
    // same way on each run; signed multiplication could overflow.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffffff) / double(0x1000000);
}

// The slope is zero at 0 and at 1, which lets neighbouring noise cells meet without a crease. For
// example, 0.25 becomes 0.0625 * 2.5 = 0.15625.
double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Segments a..g of a seven-segment digit, as bits of each decimal digit.
constexpr int kDigitSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// digit indexes the segment table directly and must be 0 to 9. With w = 7 and h = 13 the stroke t
// is 1: the top bar is row 0, the upper strokes rows 1 to 5, the middle bar row 6, the lower
// strokes rows 7 to 11 and the bottom bar row 12.
void DrawDigit(QPainter& painter, QPoint at, int digit, int w, int h, QColor colour) {
    const int t = std::max(1, w / 5);
    const int mid = at.y() + h / 2 - t / 2;
    const QRect segments[7] = {
        {at.x() + t, at.y(), w - 2 * t, t},                      // a: top
        {at.x() + w - t, at.y() + t, t, h / 2 - t},              // b: upper right
        {at.x() + w - t, mid + t, t, at.y() + h - t - mid - t},  // c: lower right
        {at.x() + t, at.y() + h - t, w - 2 * t, t},              // d: bottom
        {at.x(), mid + t, t, at.y() + h - t - mid - t},          // e: lower left
        {at.x(), at.y() + t, t, h / 2 - t},                      // f: upper left
        {at.x() + t, mid, w - 2 * t, t},                         // g: middle
    };
    for (int s = 0; s < 7; ++s)
        if (kDigitSegments[digit] & (1 << s)) painter.fillRect(segments[s], colour);
}

}  // namespace

double FlightNoise(double x, double y, int seed) {
    // floor keeps the fraction in [0, 1) for negative input too: -0.25 lies in cell -1 at 0.75,
    // whereas a plain cast would give cell 0 and -0.25.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double fx = Smooth(x - ix), fy = Smooth(y - iy);
    const double top = Lattice(ix, iy, seed) * (1 - fx) + Lattice(ix + 1, iy, seed) * fx;
    const double bottom = Lattice(ix, iy + 1, seed) * (1 - fx) + Lattice(ix + 1, iy + 1, seed) * fx;
    return top * (1 - fy) + bottom * fy;
}

double FlightFractal(double x, double y, int seed, int octaves) {
    double sum = 0, weight = 0, amplitude = 1, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * FlightNoise(x * frequency, y * frequency, seed + 17 * i);
        weight += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    // Four octaves weigh 1 + 0.5 + 0.25 + 0.125 = 1.875, and dividing by that restores the range
    // of a single octave. octaves must be at least 1, or this is 0 / 0.
    return sum / weight;
}

QImage FlightMottle(QSize size, QColor base, int amplitude, double featureSize, int seed) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double n = FlightFractal(x / featureSize, y / featureSize, seed, 4);
            const int d = int(std::lround((n - 0.5) * 2.0 * amplitude));
            row[x] = qRgb(std::clamp(base.red() + d, 0, 255), std::clamp(base.green() + d, 0, 255),
                          std::clamp(base.blue() + d, 0, 255));
        }
    }
    return image;
}

void FlightFlat(QPainter& painter, const QPolygon& polygon, QColor colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(polygon);
    painter.restore();
}

void FlightSegments(QPainter& painter, QPoint topLeft, const QString& text, int digitWidth, int digitHeight,
                    QColor colour) {
    const int step = digitWidth + std::max(2, digitWidth / 3);
    QPoint at = topLeft;
    for (QChar c : text) {
        if (c.isDigit()) DrawDigit(painter, at, c.digitValue(), digitWidth, digitHeight, colour);
        at.rx() += step;
    }
}

void FlightDrawCallouts(QImage& image, const QVector<Callout>& callouts) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Callout& c : callouts) {
        if (c.leader.size() < 2) continue;
        painter.setPen(QPen(QColor(kCalloutYellow), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(c.leader.data(), int(c.leader.size()));
    }
    // A second pass puts the boxes on top of the leaders, so a line that crosses another box is
    // hidden by it.
    for (const Callout& c : callouts) {
        const QRect outer = c.interior.adjusted(-kCalloutFrame, -kCalloutFrame, kCalloutFrame, kCalloutFrame);
        painter.fillRect(outer, QColor(kCalloutYellow));
        painter.fillRect(c.interior, QColor(kCalloutWhite));
    }
}

void FlightPaintView(QPainter& painter, QRect area, int horizonY) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Sky: eight bands, each a step lighter towards the horizon.
    const int bands = 8;
    const QColor top(112, 178, 112), bottom(196, 236, 186);
    const int skyHeight = horizonY - area.top();
    for (int b = 0; b < bands; ++b) {
        // Each band ends where the same formula starts the next, so integer division leaves no
        // gaps: 194 sky rows put the edges at 0, 24, 48 and on to 194.
        const int y0 = area.top() + skyHeight * b / bands;
        const int y1 = area.top() + skyHeight * (b + 1) / bands;
        const double t = b / double(bands - 1);
        painter.fillRect(QRect(area.left(), y0, area.width(), y1 - y0),
                         QColor(int(top.red() + (bottom.red() - top.red()) * t),
                                int(top.green() + (bottom.green() - top.green()) * t),
                                int(top.blue() + (bottom.blue() - top.blue()) * t)));
    }
    painter.fillRect(QRect(area.left(), horizonY, area.width(), 1), Qt::white);
    const QRect ground(area.left(), horizonY + 1, area.width(), area.bottom() - horizonY);
    if (ground.height() > 0) {
        QImage soil = FlightMottle(ground.size(), QColor(30, 88, 34), 10, 14.0, 71);
        // Furrows: darker bands that close up towards the horizon.
        for (int y = 0; y < soil.height(); ++y) {
            // The square root grows more slowly further down, so the bands widen towards the
            // viewer: row 0 gives 4 and is dark, row 1 gives 5, rows 2 and 3 give 6 and are dark,
            // rows 4 and 5 give 7.
            const bool furrow = int(std::sqrt(double(y + 2)) * 3.0) % 2 == 0;
            if (!furrow) continue;
            QRgb* row = reinterpret_cast<QRgb*>(soil.scanLine(y));
            // No clamp is needed: the mottle moves (30, 88, 34) by at most 10, leaving at least
            // (20, 78, 24) before the subtraction. A darker soil or larger amplitude would need
            // one.
            for (int x = 0; x < soil.width(); ++x)
                row[x] = qRgb(qRed(row[x]) - 6, qGreen(row[x]) - 12, qBlue(row[x]) - 6);
        }
        painter.drawImage(ground.topLeft(), soil);
    }
    painter.restore();
}

void FlightPyramid(QPainter& painter, int left, int right, QPoint apex, int baseY) {
    const int ridgeX = apex.x() + (right - apex.x()) / 5;
    FlightFlat(painter, QPolygon({QPoint(left, baseY), apex, QPoint(ridgeX, baseY)}), QColor(96, 178, 84));
    FlightFlat(painter, QPolygon({QPoint(ridgeX, baseY), apex, QPoint(right, baseY)}), QColor(44, 118, 46));
}

void FlightDisplay(QPainter& painter, QRect rect, const QString& digits, int digitHeight) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(150, 152, 158), 2));
    painter.setBrush(QColor(22, 24, 26));
    painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 6, 6);
    painter.setPen(QPen(QColor(60, 62, 66), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect).adjusted(3.5, 3.5, -3.5, -3.5), 4, 4);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int w = std::max(4, digitHeight * 3 / 5);
    const int step = w + std::max(2, w / 3);
    // The gap after the last digit is not counted: height 20 gives w 12 and step 16, so three
    // digits span 48 - 4 = 44.
    const int total = int(digits.size()) * step - (step - w);
    const QPoint at(rect.center().x() - total / 2 + 1, rect.center().y() - digitHeight / 2 + 1);
    // An 8 uses all seven segments, so this dim pass shows the unlit ones; the bright digits must
    // follow to cover their own.
    FlightSegments(painter, at, QString(digits.size(), '8'), w, digitHeight, QColor(58, 14, 14));
    FlightSegments(painter, at, digits, w, digitHeight, QColor(236, 40, 32));
    painter.restore();
}

void FlightLamp(QPainter& painter, QRect rect, QColor colour, bool lit) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect.adjusted(-2, -2, 2, 2), QColor(18, 18, 20));
    FlightBevel(painter, rect.adjusted(-2, -2, 2, 2), QColor(120, 122, 128), QColor(8, 8, 10));
    const QColor face = lit ? colour : colour.darker(300);
    painter.fillRect(rect, face);
    if (lit) painter.fillRect(QRect(rect.left() + 1, rect.top() + 1, rect.width() / 2, 2), face.lighter(150));
    painter.restore();
}

void FlightBevel(QPainter& painter, QRect rect, QColor light, QColor dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), light);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), light);
    // Dark goes on last and so owns the top right and bottom left corners.
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), dark);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), dark);
    painter.restore();
}
