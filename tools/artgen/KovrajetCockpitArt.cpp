/*
 * Paints a 640 by 480 cockpit picture in layers with one QPainter and returns it as a QImage. The
 * canopy goes first because its mottle spans the whole image; the red display lines, the top
 * readouts, the instrument panel and the lower corners follow, and the callout boxes come last,
 * once that painter has closed. Pen, brush and hints carry over between steps, so a step sets what
 * it needs or relies on what an earlier one left. Positions are mostly fixed pixel coordinates,
 * and the callout lines are matched to them.
 */
#include "Art.h"
#include "FlightArt.h"

#include <QPainterPath>
#include <QPen>
#include <cmath>

// The Kovrajet cockpit: the view through the canopy with the head-up display,
// the readouts around it and the instrument panel below. The picture carries
// no words; the window lays its twenty captions into the empty boxes.

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kHorizon = 200;
// The last row of the view, itself included. The windscreen, its frame and the coaming are placed
// from it, while the panel and the callouts have fixed numbers of their own.
constexpr int kViewBottom = 262;
const QColor kHudRed(230, 36, 30);

// QRect built from two points includes both of them, so Box(123, 66, 173, 85) is 51 wide and 20
// high.
QRect Box(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// One box per caption of the window, in the order of its labels.
const QVector<Callout>& Callouts() {
    // An entry holds a box and the points of its leader line, which stops just short of the part
    // it names: the first ends at (148, 55), one row under the display that PaintTopReadouts puts
    // on rows 26 to 54. Moving a lamp or display means moving its points here too. The table is
    // built on the first call and the reference stays valid after that.
    static const QVector<Callout> table = {
        {Box(123, 66, 173, 85), {{148, 60}, {148, 55}}},              // Speed (upper left display)
        {Box(217, 39, 267, 58), {{242, 33}, {242, 26}}},              // ADF
        {Box(298, 39, 348, 58), {{323, 33}, {323, 26}}},              // Weapon
        {Box(376, 39, 426, 58), {{401, 33}, {401, 26}}},              // VOR
        {Box(472, 66, 522, 85), {{497, 60}, {497, 55}}},              // Altitude
        {Box(58, 278, 109, 297), {{52, 288}, {43, 288}}},             // Flaps
        {Box(59, 310, 110, 329), {{53, 320}, {30, 320}, {30, 438}}},  // Gear
        {Box(59, 341, 110, 360), {{116, 350}, {124, 350}}},           // Brakes
        {Box(59, 373, 110, 392), {{116, 382}, {124, 382}}},           // Airbrakes
        {Box(159, 277, 209, 296), {{215, 286}, {265, 286}}},          // Damage
        {Box(158, 312, 249, 332), {{255, 322}, {265, 322}}},          // Electric Fail
        {Box(158, 343, 250, 363), {{256, 353}, {265, 353}}},          // Hydraulic Fail
        {Box(455, 279, 505, 298), {{449, 288}, {393, 288}}},          // Stall
        {Box(410, 314, 506, 335), {{404, 324}, {393, 324}}},          // Engine Fail
        {Box(411, 343, 506, 365), {{405, 354}, {393, 354}}},          // Fuel
        {Box(563, 419, 614, 438), {}},                                // Speed (bottom right display)
        {Box(192, 428, 242, 447), {}},                                // ADF/DME
        {Box(283, 428, 333, 447), {}},                                // Horizon
        {Box(369, 430, 419, 449), {}},                                // Radar
        {Box(298, 168, 348, 187), {}},                                // HUD
    };
    return table;
}

QPolygon Windscreen() {
    return QPolygon({QPoint(46, 10), QPoint(594, 10), QPoint(628, 44), QPoint(628, kViewBottom),
                     QPoint(12, kViewBottom), QPoint(12, 44)});
}

void PaintCanopy(QPainter& p) {
    // This must come first and span the full picture, because a new QImage starts with undefined
    // pixels and no later step covers them all.
    p.drawImage(0, 0, FlightMottle(QSize(kWidth, kHeight), QColor(132, 134, 138), 24, 9.0, 3));
    // Rivets along the frame.
    for (int x = 24; x < kWidth - 16; x += 24) {
        p.fillRect(QRect(x, 3, 2, 2), QColor(210, 212, 214));
        // The dark square sits one pixel right and down, over a corner of the light one, which
        // leaves a lit edge at the upper left.
        p.fillRect(QRect(x + 1, 4, 2, 2), QColor(70, 72, 76));
    }
    p.save();
    QPainterPath clip;
    clip.addPolygon(Windscreen());
    p.setClipPath(clip);
    // The rectangle is wider than the windscreen and the clip trims it. The + 1 takes in row
    // kViewBottom, giving 253 rows from 10 to 262. The pyramids come after the view, which would
    // otherwise cover them.
    FlightPaintView(p, QRect(0, 10, kWidth, kViewBottom - 10 + 1), kHorizon);
    FlightPyramid(p, 70, 215, QPoint(150, 132), kHorizon);
    FlightPyramid(p, 440, 562, QPoint(508, 150), kHorizon);
    // The clip has to go before the frame is drawn, since the frame lines run just outside the
    // windscreen polygon.
    p.restore();
    // White inner edge of the frame, a dark line outside it.
    p.setRenderHint(QPainter::Antialiasing, false);
    // PaintHud sets no brush itself; its ellipse and rectangles stay hollow because this setting
    // is still in force there.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(64, 66, 70), 1));
    p.drawPolygon(QPolygon({QPoint(44, 7), QPoint(596, 7), QPoint(631, 42), QPoint(631, kViewBottom + 2),
                            QPoint(9, kViewBottom + 2), QPoint(9, 42)}));
    p.setPen(QPen(Qt::white, 2));
    p.drawPolygon(QPolygon({QPoint(45, 9), QPoint(595, 9), QPoint(629, 43), QPoint(629, kViewBottom + 1),
                            QPoint(11, kViewBottom + 1), QPoint(11, 43)}));
    // The coaming below the view, a shade darker, with a white lip.
    p.drawImage(0, kViewBottom + 4,
                FlightMottle(QSize(kWidth, kHeight - kViewBottom - 4), QColor(96, 98, 104), 18, 7.0, 5));
    p.fillRect(QRect(0, kViewBottom + 4, kWidth, 1), QColor(236, 236, 236));
    p.fillRect(QRect(0, kViewBottom + 5, kWidth, 1), QColor(60, 62, 66));
}

void PaintHud(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kHudRed, 1));
    // Heading scale with a caret under its centre.
    p.drawLine(250, 100, 390, 100);
    // Every third tick is 8 pixels tall instead of 4: those at 250, 280, 310, 340 and 370.
    for (int x = 250; x <= 390; x += 10) p.drawLine(x, 100, x, (x - 250) % 30 == 0 ? 92 : 96);
    p.drawLine(320, 102, 316, 107);
    p.drawLine(320, 102, 324, 107);
    // Pitch ladder: solid above the horizon, dashed below, ends turned towards it.
    for (int y : {124, 150}) {
        p.drawLine(262, y, 300, y);
        p.drawLine(340, y, 378, y);
        p.drawLine(262, y, 262, y + 4);
        p.drawLine(378, y, 378, y + 4);
    }
    // Five dashes start at 262 to 294; adding 78 repeats each in the right half, from 340 on.
    for (int x = 262; x < 300; x += 8) {
        p.drawLine(x, 230, x + 4, 230);
        p.drawLine(x + 78, 230, x + 82, 230);
    }
    p.drawLine(262, 230, 262, 226);
    p.drawLine(382, 230, 382, 226);
    // Flight path marker.
    p.drawEllipse(QRect(316, 133, 8, 8));
    p.drawLine(306, 137, 315, 137);
    p.drawLine(325, 137, 334, 137);
    p.drawLine(320, 128, 320, 132);
    // Speed and height tapes at the sides.
    for (int x : {242, 398}) {
        p.drawLine(x, 112, x, 190);
        // Ticks point away from the centre: left from 242, right from 398. Every third is long, so
        // rows 114, 138, 162 and 186 get 6 pixels and the others 3.
        const int dir = x < 320 ? -1 : 1;
        for (int y = 114; y <= 190; y += 8) p.drawLine(x, y, x + dir * ((y - 114) % 24 == 0 ? 6 : 3), y);
    }
    // The boxes meet the tips of the long ticks, at 242 - 6 = 236 and 398 + 6 = 404.
    p.drawRect(QRect(222, 146, 14, 7));
    p.drawRect(QRect(404, 146, 14, 7));
}

void PaintTopReadouts(QPainter& p) {
    const QRect strip(204, 4, 236, 22);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(170, 172, 176), 1));
    p.setBrush(QColor(46, 48, 52));
    // The half pixel inset puts the one pixel pen on pixel centres, which keeps the antialiased
    // straight edges sharp.
    p.drawRoundedRect(QRectF(strip).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect fields[3] = {QRect(210, 8, 65, 15), QRect(291, 8, 65, 15), QRect(369, 8, 65, 15)};
    const char* values[3] = {"270", "04", "115"};
    for (int i = 0; i < 3; ++i) {
        p.fillRect(fields[i], QColor(12, 12, 14));
        FlightBevel(p, fields[i].adjusted(-1, -1, 1, 1), QColor(20, 20, 22), QColor(150, 150, 154));
        const QString v = values[i];
        const int step = 8;
        // A digit takes 6 pixels plus a gap of 2, with no gap after the last. "270" is 3 * 8 - 2 =
        // 22 wide, so in the field centred on 242 it starts at 242 - 11 + 1 = 232.
        const int w = int(v.size()) * step - 2;
        FlightSegments(p, QPoint(fields[i].center().x() - w / 2 + 1, fields[i].top() + 3), v, 6, 9, kHudRed);
    }
    FlightDisplay(p, QRect(116, 26, 65, 29), "350", 13);
    FlightDisplay(p, QRect(465, 26, 65, 29), "1200", 13);
}

// A narrow column for keypad and lamps stands on a wide base for the gauges, with the corners cut
// by 6 pixels. PaintPanel uses this shape both as clip and as outline, so the two can't drift
// apart.
QPolygon PanelOutline() {
    return QPolygon({QPoint(262, 270), QPoint(396, 270), QPoint(402, 276), QPoint(402, 374), QPoint(516, 374),
                     QPoint(522, 380), QPoint(522, 477), QPoint(150, 477), QPoint(150, 380), QPoint(156, 374),
                     QPoint(256, 374), QPoint(256, 276)});
}

void PaintKeypad(QPainter& p) {
    p.fillRect(QRect(292, 282, 74, 82), QColor(30, 32, 36));
    FlightBevel(p, QRect(291, 281, 76, 84), QColor(24, 24, 28), QColor(130, 132, 138));
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            // Keys are 18 by 14 at a pitch of 22 by 19, which leaves gaps of 4 and 5 pixels; the
            // last one ends at (359, 358), inside the plate.
            const QRect key(298 + col * 22, 288 + row * 19, 18, 14);
            p.fillRect(key, QColor(88, 90, 96));
            FlightBevel(p, key, QColor(150, 152, 158), QColor(40, 42, 46));
            p.fillRect(QRect(key.left() + 7, key.top() + 5, 4, 4), QColor(200, 180, 90));
        }
}

void PaintDial(QPainter& p, QPoint c, int r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(190, 190, 194), 1.5));
    p.setBrush(QColor(14, 14, 16));
    p.drawEllipse(QPointF(c), r, r);
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        // The marks at right, bottom, left and top are longer. With a radius of 18 they run from
        // 12 to 16.5, the others from 14, and all stop short of the rim.
        const double inner = i % 3 == 0 ? r - 6 : r - 4;
        p.setPen(QPen(Qt::white, i % 3 == 0 ? 1.6 : 1.0));
        p.drawLine(QPointF(c.x() + std::cos(a) * inner, c.y() + std::sin(a) * inner),
                   QPointF(c.x() + std::cos(a) * (r - 1.5), c.y() + std::sin(a) * (r - 1.5)));
    }
    p.setPen(QPen(QColor(250, 70, 40), 2.0, Qt::SolidLine, Qt::RoundCap));
    // The needle's offset doesn't scale with r. It is about 16 pixels long, so a much smaller dial
    // would let it stick out.
    p.drawLine(QPointF(c), QPointF(c.x() + 14, c.y() - 8));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(QPointF(c), 2.2, 2.2);
}

void PaintAttitude(QPainter& p, QPoint c, int r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath disc;
    disc.addEllipse(QPointF(c), r, r);
    p.save();
    p.setClipPath(disc);
    p.fillRect(QRect(c.x() - r, c.y() - r, 2 * r, 2 * r), QColor(150, 214, 140));
    // The ground reaches 2 pixels past the disc on three sides so that the clip alone shapes its
    // edge. Its top slopes from 4 below the centre at the left to 3 above it at the right.
    QPolygonF ground({QPointF(c.x() - r - 2, c.y() + 4), QPointF(c.x() + r + 2, c.y() - 3),
                      QPointF(c.x() + r + 2, c.y() + r + 2), QPointF(c.x() - r - 2, c.y() + r + 2)});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(34, 100, 38));
    p.drawPolygon(ground);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(QPointF(c.x() - r, c.y() + 4), QPointF(c.x() + r, c.y() - 3));
    // The rim is drawn after the clip is lifted, so its full width shows and it covers the edge of
    // the disc.
    p.restore();
    p.setPen(QPen(QColor(190, 190, 194), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(c), r, r);
    p.setPen(QPen(QColor(250, 210, 40), 2));
    p.drawLine(QPointF(c.x() - 12, c.y()), QPointF(c.x() - 4, c.y()));
    p.drawLine(QPointF(c.x() + 4, c.y()), QPointF(c.x() + 12, c.y()));
    p.drawPoint(c);
}

void PaintRadar(QPainter& p, QPoint c, int r) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(190, 190, 194), 1.5));
    p.setBrush(QColor(8, 30, 12));
    p.drawEllipse(QPointF(c), r, r);
    p.setPen(QPen(QColor(40, 120, 50), 1));
    // Without this the range rings would be filled with the face colour left in the brush.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(c), r * 0.66, r * 0.66);
    p.drawEllipse(QPointF(c), r * 0.33, r * 0.33);
    p.drawLine(QPointF(c.x() - r + 2, c.y()), QPointF(c.x() + r - 2, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r + 2), QPointF(c.x(), c.y() + r - 2));
    p.setPen(QPen(QColor(120, 255, 120), 1.5));
    // 0.7 of the radius both ways makes a sweep of about 0.99 r, just reaching the rim.
    p.drawLine(QPointF(c), QPointF(c.x() + r * 0.7, c.y() - r * 0.7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 60, 40));
    p.drawEllipse(QPointF(c.x() + 8, c.y() - 11), 2, 2);
    p.setBrush(QColor(140, 255, 140));
    p.drawEllipse(QPointF(c.x() - 10, c.y() + 5), 1.6, 1.6);
}

void PaintGauge(QPainter& p, QRect bezel) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(150, 152, 158), 2));
    p.setBrush(QColor(28, 30, 34));
    p.drawRoundedRect(QRectF(bezel).adjusted(1, 1, -1, -1), 12, 12);
    p.setPen(QPen(QColor(12, 12, 14), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(bezel).adjusted(3.5, 3.5, -3.5, -3.5), 10, 10);
}

void PaintPanel(QPainter& p) {
    p.save();
    QPainterPath outline;
    outline.addPolygon(PanelOutline());
    p.setClipPath(outline);
    // The mottle is as large as the picture, and the clip keeps only the panel's part of it.
    p.drawImage(0, 0, FlightMottle(QSize(kWidth, kHeight), QColor(58, 60, 66), 12, 5.0, 11));
    p.restore();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(176, 178, 184), 1));
    p.drawPolygon(PanelOutline());
    PaintKeypad(p);
    for (int y : {281, 317, 348}) {
        // The last argument is true for one lamp in each column: the middle one at the left, the
        // top one at the right. The right column sits 2 pixels lower, and its leader lines in
        // Callouts() allow for that.
        FlightLamp(p, QRect(268, y, 11, 11), QColor(236, 48, 36), y == 317);
        FlightLamp(p, QRect(379, y + 2, 11, 11), QColor(240, 170, 30), y == 281);
    }
    const QRect bezels[3] = {QRect(178, 380, 78, 94), QRect(269, 380, 78, 94), QRect(355, 380, 78, 94)};
    for (const QRect& b : bezels) PaintGauge(p, b);
    // The instruments sit high in their bezels to leave room for the caption boxes: this dial ends
    // near row 419 and its box starts at 428.
    PaintDial(p, QPoint(217, 401), 18);
    PaintAttitude(p, QPoint(308, 401), 18);
    PaintRadar(p, QPoint(394, 403), 19);
    // Switches at the panel's ends.
    for (int i = 0; i < 4; ++i) {
        for (int x : {158, 450, 482}) {
            const QRect sw(x, 388 + i * 22, 12, 12);
            p.fillRect(sw, QColor(30, 30, 34));
            FlightBevel(p, sw, QColor(150, 150, 156), QColor(10, 10, 12));
            p.fillRect(QRect(x + 4, 388 + i * 22 + 2, 4, 6), QColor(210, 210, 214));
        }
    }
}

void PaintCorners(QPainter& p) {
    // Lower left: flap setting lamp with its digit, brake lamps, gear lamps.
    FlightLamp(p, QRect(25, 280, 16, 16), QColor(20, 20, 22), true);
    // The digit goes on after the lamp, which serves as its dark ground, and is centred with 5
    // pixels at the sides and 3 above and below.
    FlightSegments(p, QPoint(30, 283), "2", 6, 10, kHudRed);
    FlightLamp(p, QRect(127, 344, 12, 12), QColor(240, 60, 40), false);
    FlightLamp(p, QRect(127, 376, 12, 12), QColor(240, 170, 30), true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(170, 172, 176), 2));
    p.setBrush(QColor(26, 26, 30));
    p.drawRoundedRect(QRectF(15, 440, 96, 30), 10, 10);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(80, 10, 10), 1));
        p.setBrush(QColor(240, 44, 34));
        p.drawEllipse(QPointF(36 + i * 27, 455), 7, 7);
        // The highlight needs no outline, so the pen is switched off here and set again for the
        // next lamp.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 170, 160));
        p.drawEllipse(QPointF(34 + i * 27, 452), 2, 2);
    }
    // Lower right: a block of lamps and the speed display.
    for (int i = 0; i < 4; ++i) {
        const QColor c = i % 2 ? QColor(60, 220, 80) : QColor(240, 170, 30);
        // i % 2 picks the column and i / 2 the row, so i = 3 lands at (594, 356).
        FlightLamp(p, QRect(566 + (i % 2) * 28, 330 + (i / 2) * 26, 14, 12), c, i == 1);
    }
    FlightDisplay(p, QRect(554, 447, 70, 28), "280", 12);
}

}  // namespace

QImage PaintKovrajetCockpit() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    {
        // The braces end this painter before FlightDrawCallouts receives the image, as a QImage
        // can have only one active painter at a time.
        QPainter p(&image);
        PaintCanopy(p);
        PaintHud(p);
        PaintTopReadouts(p);
        PaintPanel(p);
        PaintCorners(p);
    }
    FlightDrawCallouts(image, Callouts());
    return image;
}
