#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// The sixteen colours of the classic palette.
QList<QRgb> SixteenColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

}  // namespace

QImage ProgramIconImage() {
    // A red sphere with a green swept "K", the menu picture's colours.
    QImage art(32, 32, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient ball(QPointF(12, 11), 18);
    ball.setColorAt(0, QColor(255, 200, 160));
    ball.setColorAt(0.3, QColor(230, 40, 0));
    ball.setColorAt(1, QColor(110, 0, 0));
    p.setBrush(ball);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    QPainterPath k;
    k.moveTo(10, 7);
    k.lineTo(14, 7);
    k.lineTo(14, 14);
    k.lineTo(20, 7);
    k.lineTo(25, 7);
    k.lineTo(17, 16);
    k.lineTo(25, 25);
    k.lineTo(20, 25);
    k.lineTo(14, 18);
    k.lineTo(14, 25);
    k.lineTo(10, 25);
    k.closeSubpath();
    p.setBrush(QColor(0, 255, 0));
    p.setPen(QPen(QColor(0, 128, 0), 1));
    p.drawPath(k);
    p.end();
    QImage icon = art.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
    // Keep the round outline: what was transparent stays transparent.
    QImage masked = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qAlpha(art.pixel(x, y)) < 128) masked.setPixel(x, y, qRgba(0, 0, 0, 0));
    return masked;
}

QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icon/kovra-32.png"), QSize(32, 32));
    return icon;
}
