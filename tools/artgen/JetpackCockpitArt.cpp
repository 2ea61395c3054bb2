/*
 * Paints a picture of 641 by 480 pixels from back to front: shell and outside view, strip, dial,
 * head-up marks, chin, then call-outs and their words, and last the JPEG fit. Positions are fixed
 * pixels that depend on each other across functions, such as a leader's end and the instrument it
 * points to. Painter settings carry over from one step to the next, so a step sets what it needs
 * or relies on the one before.
 */
#include "Art.h"
#include "FlightArt.h"
#include "FlightJpegFit.h"

#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <cmath>

// The Jetpack helmet: the view through the visor with the head-up display,
// the instrument strip along the top of the visor and the helmet rim below.
// Eight boxes carry their words; "Altitude" and "Power " are laid over the
// two empty ones by the window.

namespace {

constexpr int kWidth = 641, kHeight = 480;
// This is the first row below the strip, which fills rows 0 to 67; the outside view starts here
// and ends at row kVisorBottom - 1.
constexpr int kStripBottom = 68;
constexpr int kHorizon = 262;
constexpr int kVisorBottom = 392;
const QColor kHudRed(226, 34, 28);
const QColor kReadoutRed(240, 40, 30);

// A QRect built from two points includes both, so Box(31, 15, 96, 34) is 66 by 20 pixels.
QRect Box(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

struct WordBox {
    Callout callout;
    QStringList words;  // empty: the window lays a label over the box
};

const QVector<WordBox>& Boxes() {
    // Each leader starts one pixel beyond the frame: the first interior ends at 96, its frame at
    // 96 + 5 = 101, and its line begins at 102. Moving a box means moving its leader too.
    static const QVector<WordBox> table = {
        {{Box(31, 15, 96, 34), {{102, 25}, {111, 25}}}, {"Airspeed"}},
        {{Box(62, 94, 124, 112), {{96, 88}, {96, 61}}}, {"Fuel"}},
        {{Box(152, 92, 215, 114), {{184, 86}, {184, 61}}}, {"ADF"}},
        {{Box(244, 93, 306, 114), {{290, 87}, {306, 62}}}, {"Direction"}},
        {{Box(329, 93, 393, 112), {{362, 87}, {362, 61}}}, {"DME"}},
        {{Box(415, 92, 477, 114), {{446, 86}, {446, 61}}}, {"VOR"}},
        {{Box(498, 93, 561, 112), {{530, 87}, {530, 61}}}, {"Weapon"}},
        {{Box(552, 14, 617, 33), {{546, 23}, {529, 23}}}, {}},
        {{Box(44, 402, 109, 421), {{77, 427}, {77, 437}}}, {}},
        {{Box(561, 400, 634, 421), {{597, 427}, {597, 437}}}, {"Deflectors", "(Flaps)"}},
    };
    return table;
}

QPainterPath Visor() {
    QPainterPath path;
    // The rectangle starts 20 rows above the strip's lower edge and is cut off there, so the sides
    // are still curving where they meet the strip.
    path.addRoundedRect(QRectF(16, kStripBottom - 20, kWidth - 32, kVisorBottom - kStripBottom + 20), 70, 60);
    QPainterPath below;
    below.addRect(QRectF(0, kStripBottom, kWidth, kHeight));
    return path.intersected(below);
}

void PaintHelmet(QPainter& p) {
    // Coarse mottling, as on a scuffed painted shell.
    QImage shell = FlightMottle(QSize(kWidth, kHeight), QColor(124, 124, 122), 30, 11.0, 21);
    QImage fine = FlightMottle(QSize(kWidth, kHeight), QColor(0, 0, 0), 10, 2.5, 22);
    for (int y = 0; y < kHeight; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(shell.scanLine(y));
        const QRgb* grain = reinterpret_cast<const QRgb*>(fine.constScanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // The fine noise is drawn on black, where its lower half clamps to 0, so red runs from
            // 0 to 10; subtracting 5 gives a grain of -5 to 5.
            const int d = qRed(grain[x]) - 5;
            row[x] = qRgb(std::clamp(qRed(row[x]) + d, 0, 255), std::clamp(qGreen(row[x]) + d, 0, 255),
                          std::clamp(qBlue(row[x]) + d, 0, 255));
        }
    }
    p.drawImage(0, 0, shell);
    p.save();
    // The clip keeps the view and both pyramids inside the visor. The restore below must lift it
    // before the rim is drawn, or the highlight outside the visor would be lost.
    p.setClipPath(Visor());
    FlightPaintView(p, QRect(0, kStripBottom, kWidth, kVisorBottom - kStripBottom), kHorizon);
    FlightPyramid(p, 62, 214, QPoint(132, 188), kHorizon);
    FlightPyramid(p, 418, 584, QPoint(500, 204), kHorizon);
    p.restore();
    // The rim's inner lip: dark just outside the visor, a highlight beyond it.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 40, 42), 3));
    p.drawPath(Visor());
    p.setPen(QPen(QColor(196, 196, 192), 1));
    // The top of this outline runs at row 43.5, inside the strip, which is painted afterwards and
    // covers it.
    p.drawRoundedRect(QRectF(12.5, kStripBottom - 24.5, kWidth - 25, kVisorBottom - kStripBottom + 29), 74,
                      64);
}

void PaintStrip(QPainter& p) {
    p.drawImage(0, 0, FlightMottle(QSize(kWidth, kStripBottom), QColor(40, 42, 46), 8, 4.0, 31));
    p.fillRect(QRect(0, kStripBottom - 2, kWidth, 1), QColor(110, 112, 118));
    p.fillRect(QRect(0, kStripBottom - 1, kWidth, 1), QColor(16, 16, 18));
    struct Readout {
        QRect rect;
        const char* digits;
    };
    const Readout readouts[] = {
        {QRect(112, 15, 46, 19), "320"},   // airspeed
        {QRect(76, 44, 40, 16), "86"},     // fuel
        {QRect(164, 44, 40, 16), "114"},   // ADF
        {QRect(342, 44, 40, 16), "127"},   // DME
        {QRect(426, 44, 40, 16), "109"},   // VOR
        {QRect(510, 44, 40, 16), "12"},    // weapon
        {QRect(482, 15, 46, 19), "2450"},  // altitude
    };
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Readout& r : readouts) {
        p.fillRect(r.rect, QColor(8, 8, 10));
        // The darker colour is passed as the light one, which makes the readout look sunken.
        FlightBevel(p, r.rect.adjusted(-1, -1, 1, 1), QColor(14, 14, 16), QColor(120, 122, 128));
        const QString digits = r.digits;
        const int h = r.rect.height() - 6, w = h * 3 / 5, step = w + std::max(2, w / 3);
        const int total = int(digits.size()) * step - (step - w);
        FlightSegments(p, QPoint(r.rect.center().x() - total / 2 + 1, r.rect.top() + 3), digits, w, h,
                       kReadoutRed);
    }
    // Status lamps between the ADF readout and the dial.
    for (int i = 0; i < 4; ++i) FlightLamp(p, QRect(218 + i * 16, 48, 8, 8), QColor(230, 50, 30), i == 2);
    for (int i = 0; i < 4; ++i) FlightLamp(p, QRect(218 + i * 16, 20, 8, 8), QColor(230, 160, 30), i == 0);
    for (int i = 0; i < 3; ++i) FlightLamp(p, QRect(398 + i * 24, 20, 12, 8), QColor(230, 50, 30), i == 1);
}

void PaintHeadingDial(QPainter& p) {
    const QPointF c(320, 34);
    const double r = 28;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(170, 172, 178), 2));
    p.setBrush(QColor(12, 12, 14));
    p.drawEllipse(c, r, r);
    for (int i = 0; i < 36; ++i) {
        // Ticks are 10 degrees apart; sine for x and minus cosine for y put 0 at the top and run
        // clockwise. Multiples of 9 fall on the quarters, the other multiples of 3 on the 30
        // degree marks between them.
        const double a = i * M_PI / 18;
        const double inner = i % 9 == 0 ? r - 8 : (i % 3 == 0 ? r - 5 : r - 3);
        p.setPen(QPen(i % 9 == 0 ? kReadoutRed : QColor(210, 210, 210), i % 9 == 0 ? 1.6 : 0.8));
        p.drawLine(QPointF(c.x() + std::sin(a) * inner, c.y() - std::cos(a) * inner),
                   QPointF(c.x() + std::sin(a) * (r - 1.5), c.y() - std::cos(a) * (r - 1.5)));
    }
    // The heading bug and a north arrow, turned to the course.
    const double course = 0.6;
    p.setPen(Qt::NoPen);
    p.setBrush(kReadoutRed);
    QPolygonF arrow({QPointF(0, -17), QPointF(5, 6), QPointF(0, 2), QPointF(-5, 6)});
    QTransform turn;
    // QTransform applies the later call first, so the arrow turns about its own origin and is then
    // moved to the dial's centre. With y pointing down, 0.6 radians is about 34 degrees clockwise.
    turn.translate(c.x(), c.y());
    turn.rotateRadians(course);
    p.drawPolygon(turn.map(arrow));
    p.setBrush(QColor(220, 220, 220));
    p.drawEllipse(c, 2, 2);
    p.setBrush(QColor(250, 200, 40));
    p.drawPolygon(QPolygonF({QPointF(c.x() - 4, c.y() - r - 3), QPointF(c.x() + 4, c.y() - r - 3),
                             QPointF(c.x(), c.y() - r + 3)}));
}

void PaintHud(QPainter& p, const QString& family) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kHudRed, 1));
    // Heading scale.
    p.drawLine(236, 142, 404, 142);
    for (int x = 236; x <= 404; x += 12) p.drawLine(x, 142, x, (x - 236) % 36 == 0 ? 133 : 137);
    p.drawLine(320, 144, 315, 150);
    p.drawLine(320, 144, 325, 150);
    // Pitch lines above and below the horizon; the reticle between them.
    for (int y : {186, 222}) {
        p.drawLine(250, y, 296, y);
        p.drawLine(344, y, 390, y);
        p.drawLine(250, y, 250, y + 5);
        p.drawLine(390, y, 390, y + 5);
    }
    for (int x = 250; x < 296; x += 9) {
        // The offset of 94 puts the right half's dashes between 344 and 393, so the post at 394
        // closes it.
        p.drawLine(x, 300, x + 4, 300);
        p.drawLine(x + 94, 300, x + 98, 300);
    }
    p.drawLine(250, 300, 250, 295);
    p.drawLine(394, 300, 394, 295);
    p.drawEllipse(QRect(315, 237, 10, 10));
    p.drawLine(302, 242, 314, 242);
    p.drawLine(326, 242, 338, 242);
    p.drawLine(320, 231, 320, 236);
    for (int x : {226, 414}) {
        p.drawLine(x, 168, x, 296);
        // Ticks point away from the reticle: left from 226, right from 414.
        const int dir = x < 320 ? -1 : 1;
        for (int y = 170; y <= 296; y += 9) p.drawLine(x, y, x + dir * ((y - 170) % 27 == 0 ? 7 : 3), y);
    }
    QFont font(family);
    font.setPixelSize(14);
    font.setBold(true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(280, 157, 80, 20), Qt::AlignCenter, "HUD");
}

void PaintChin(QPainter& p, const QString& family) {
    // The squares sit under the leaders of the two lower boxes, which end at row 437, one above
    // the top edge here.
    for (const QRect& square : {QRect(62, 438, 30, 30), QRect(582, 438, 30, 30)}) {
        p.fillRect(square, QColor(30, 30, 34));
        FlightBevel(p, square, QColor(12, 12, 14), QColor(170, 170, 168));
        FlightBevel(p, square.adjusted(3, 3, -3, -3), QColor(90, 92, 96), QColor(8, 8, 10));
        p.fillRect(QRect(square.center().x() - 3, square.center().y() - 3, 7, 7), QColor(190, 30, 24));
    }
    const QRect plate(226, 440, 188, 28);
    p.fillRect(plate, Qt::black);
    FlightBevel(p, plate.adjusted(-1, -1, 1, 1), QColor(40, 40, 40), QColor(190, 190, 186));
    QFont font(family);
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 0));
    p.drawText(plate, Qt::AlignCenter, "Jetpack Cockpit");
}

void PaintWords(QImage& image, const QString& family) {
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::black);
    for (const WordBox& box : Boxes()) {
        if (box.words.isEmpty()) continue;
        QFont font(family);
        font.setBold(true);
        const int lines = int(box.words.size());
        font.setPixelSize(lines > 1 ? 9 : 12);
        p.setFont(font);
        // The lines share the interior less a clear white band along the frame.
        const QRect area = box.callout.interior.adjusted(3, 3, -3, -3);
        for (int i = 0; i < lines; ++i) {
            // Both edges use one formula, so lines meet without gaps: the two-line box has 16 rows
            // from 403, split into 403 to 410 and 411 to 418.
            const int top = area.top() + area.height() * i / lines;
            const int bottom = area.top() + area.height() * (i + 1) / lines;
            p.drawText(QRect(area.left(), top, area.width(), bottom - top), Qt::AlignCenter, box.words[i]);
        }
    }
}

}  // namespace

QImage PaintJetpackCockpit() {
    const QString family = LoadArtFont("LiberationSans-Bold.ttf");
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    {
        // The block ends this painter before FlightDrawCallouts opens its own, as an image takes
        // one active painter at a time.
        QPainter p(&image);
        PaintHelmet(p);
        PaintStrip(p);
        PaintHeadingDial(p);
        PaintHud(p, family);
        PaintChin(p, family);
    }
    QVector<Callout> callouts;
    QVector<QRect> interiors;
    for (const WordBox& box : Boxes()) {
        callouts.append(box.callout);
        interiors.append(box.callout.interior);
    }
    // The boxes go on before the words because their white fill would erase them.
    FlightDrawCallouts(image, callouts);
    PaintWords(image, family);
    // The fit comes last since it measures the finished frames. Its quality must match the one the
    // file is written with, because the chosen colours suit that compression.
    return FlightFitCalloutsForJpeg(image, interiors, kArtJpegQuality);
}
