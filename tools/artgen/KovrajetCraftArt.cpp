#include "Art.h"
#include "FlightArt.h"

#include <QPointF>
#include <cmath>

// The Kovrajet seen from above and behind: the long red swept wing over the
// grey fuselage, whose nose points down to the right. Flat low-polygon
// facets, no antialiasing, so field and margin keep their exact colours.

namespace {

const QColor kMargin(17, 17, 255);
const QColor kField(0, 0, 255);

QPoint At(QPointF a, QPointF b, double t, double side, QPointF normal) {
    const QPointF p = a + (b - a) * t + normal * side;
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

// The field continues below itself in a ragged strip a little wider than it.
void PaintStrip(QPainter& p) {
    for (int y = 196; y <= 208; ++y) {
        const int left = 58 + (y * 7) % 5;
        const int right = 381 - (y * 3) % 4;
        p.fillRect(QRect(left, y, right - left + 1, 1), kField);
    }
    // Bits of the bottom row broken away.
    for (int x = 70; x < 380; x += 37) p.fillRect(QRect(x, 206, 9 + x % 7, 3), kMargin);
}

void PaintFuselage(QPainter& p) {
    const QPointF tail(175, 62), nose(318, 194);
    const QPointF axis = (nose - tail) / std::hypot(nose.x() - tail.x(), nose.y() - tail.y());
    const QPointF normal(-axis.y(), axis.x());
    const QPoint tailL = At(tail, nose, 0, -11, normal), tailR = At(tail, nose, 0, 11, normal);
    const QPoint midL = At(tail, nose, 0.5, -17, normal), midR = At(tail, nose, 0.5, 17, normal);
    const QPoint spineTail = At(tail, nose, 0, 0, normal), spineMid = At(tail, nose, 0.5, 0, normal);
    const QPoint tip = At(tail, nose, 1, 0, normal);
    FlightFlat(p, QPolygon({tailL, spineTail, spineMid, midL}), QColor(150, 152, 158));
    FlightFlat(p, QPolygon({spineTail, tailR, midR, spineMid}), QColor(104, 106, 112));
    FlightFlat(p, QPolygon({midL, spineMid, tip}), QColor(172, 174, 180));
    FlightFlat(p, QPolygon({spineMid, midR, tip}), QColor(86, 88, 94));
    // Canopy on the front half.
    FlightFlat(p,
               QPolygon({At(tail, nose, 0.58, -6, normal), At(tail, nose, 0.58, 6, normal),
                         At(tail, nose, 0.78, 0, normal)}),
               QColor(30, 40, 60));
    FlightFlat(p,
               QPolygon({At(tail, nose, 0.58, -6, normal), At(tail, nose, 0.58, 0, normal),
                         At(tail, nose, 0.74, 0, normal)}),
               QColor(80, 110, 150));
    // Engine nozzle with its glow, and the fin along the spine.
    FlightFlat(p,
               QPolygon({At(tail, nose, -0.02, -8, normal), At(tail, nose, -0.02, 8, normal),
                         At(tail, nose, 0.05, 7, normal), At(tail, nose, 0.05, -7, normal)}),
               QColor(40, 40, 44));
    FlightFlat(p,
               QPolygon({At(tail, nose, -0.01, -4, normal), At(tail, nose, -0.01, 4, normal),
                         At(tail, nose, 0.03, 3, normal), At(tail, nose, 0.03, -3, normal)}),
               QColor(236, 120, 30));
    FlightFlat(p,
               QPolygon({At(tail, nose, 0.02, -1, normal), At(tail, nose, 0.02, 2, normal),
                         At(tail, nose, 0.3, 1, normal), At(tail, nose, 0.3, 0, normal)}),
               QColor(52, 54, 58));
}

void PaintWing(QPainter& p) {
    const QPointF left(82, 162), right(354, 33);
    const QPointF span = (right - left) / std::hypot(right.x() - left.x(), right.y() - left.y());
    const QPointF normal(-span.y(), span.x());  // towards the trailing edge
    const double tipLength = 0.08;
    // Leading-edge face lit, trailing face in shade, grey tips at both ends.
    // The chord widens towards the root.
    auto chord = [](double t) { return 1.0 + 0.7 * (1.0 - std::abs(2.0 * t - 1.0)); };
    auto quad = [&](double t0, double t1, double s0, double s1, QColor colour) {
        FlightFlat(
            p,
            QPolygon(
                {At(left, right, t0, s0 * chord(t0), normal), At(left, right, t1, s0 * chord(t1), normal),
                 At(left, right, t1, s1 * chord(t1), normal), At(left, right, t0, s1 * chord(t0), normal)}),
            colour);
    };
    auto band = [&](double t0, double t1, double s0, double s1, QColor colour) {
        if (t0 < 0.5 && t1 > 0.5) {
            quad(t0, 0.5, s0, s1, colour);
            quad(0.5, t1, s0, s1, colour);
        } else {
            quad(t0, t1, s0, s1, colour);
        }
    };
    band(tipLength, 1 - tipLength, -7, 1, QColor(214, 34, 30));
    band(tipLength, 1 - tipLength, 1, 8, QColor(140, 18, 18));
    band(tipLength, 1 - tipLength, -7, -5, QColor(240, 90, 70));
    band(0.0, tipLength, -6, 1, QColor(168, 170, 176));
    band(0.0, tipLength, 1, 7, QColor(112, 114, 120));
    band(1 - tipLength, 1.0, -6, 1, QColor(168, 170, 176));
    band(1 - tipLength, 1.0, 1, 7, QColor(112, 114, 120));
    // Flaps along the trailing edge.
    for (double t : {0.22, 0.40, 0.62, 0.78}) band(t, t + 0.004, 1, 8, QColor(90, 10, 10));
}

}  // namespace

QImage PaintKovrajetCraft() {
    QImage image(441, 210, QImage::Format_RGB32);
    image.fill(kMargin);
    QPainter p(&image);
    p.fillRect(QRect(QPoint(62, 10), QPoint(377, 195)), kField);
    PaintStrip(p);
    PaintFuselage(p);
    PaintWing(p);
    return image;
}
