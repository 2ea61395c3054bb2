/*
 * Draws the program's icon and moves it between two forms, a QImage and a table of text rows. Both
 * directions go through the same sixteen-colour list, so a digit in the table stands for a
 * position in that list. ProgramIconImage paints the art, IconPixelRows turns an image into rows,
 * and IconFromPixelRows turns rows back into an image. ProgramIcon needs just the last step,
 * starting from the built-in table.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <string_view>

#include "app/AppIconPixels.h"

namespace {

// The sixteen colours of the classic palette.
QList<QRgb> SixteenColours() {
    // The order is part of the table's format: moving a colour changes what an existing table's
    // digits mean.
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
    // The palette's entries are opaque, so this step loses the transparency, which the loop below
    // restores from `art`. ThresholdDither picks the closest entry instead of mixing dots.
    QImage icon = art.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
    // Keep the round outline: what was transparent stays transparent.
    QImage masked = icon.convertToFormat(QImage::Format_ARGB32);
    // Antialiasing leaves half-covered pixels on the rim: alpha 127 becomes fully transparent, 128
    // keeps its palette colour.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qAlpha(art.pixel(x, y)) < 128) masked.setPixel(x, y, qRgba(0, 0, 0, 0));
    return masked;
}

std::vector<std::string> IconPixelRows(const QImage& icon) {
    const QList<QRgb> colours = SixteenColours();
    std::vector<std::string> rows;
    for (int y = 0; y < icon.height(); ++y) {
        std::string row;
        for (int x = 0; x < icon.width(); ++x) {
            // Opaque black is 0xff000000, not 0, so it is written as '0' and stays distinct from
            // the transparent '.'.
            const QRgb pixel = icon.pixel(x, y);
            const auto colour = colours.indexOf(pixel);
            if (pixel == 0)
                row += '.';
            else if (colour >= 0)
                row += "0123456789abcdef"[colour];
            else
                return {};
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

QImage IconFromPixelRows(std::span<const char* const> rows) {
    const QList<QRgb> colours = SixteenColours();
    // The table must be square: the row count is also the width that each row is checked against.
    const int size = int(rows.size());
    QImage icon(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        const std::string_view row = rows[y] ? rows[y] : "";
        if (int(row.size()) != size) return {};
        for (int x = 0; x < size; ++x) {
            const char c = row[x];
            // 'c' gives 12, the entry for pure blue; capital letters give -1 and are refused.
            const int colour = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (c != '.' && colour < 0) return {};
            icon.setPixel(x, y, c == '.' ? qRgba(0, 0, 0, 0) : colours[colour]);
        }
    }
    return icon;
}

QIcon ProgramIcon() { return QIcon(QPixmap::fromImage(IconFromPixelRows(kProgramIconPixels))); }
