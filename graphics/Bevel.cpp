/*
 * Paints classic 3D edges from filled one-pixel strips and supplies the matching colours.
 * DrawEdgeRect draws a single ring; the bevel, button frame and sunken edge nest such rings, and
 * which colour goes to the top left makes them look raised or sunken. Nothing is kept between
 * calls, and the bevel and sunken edge return the area left inside.
 */
#include "graphics/Bevel.h"

QColor Classic3DDarkShadow() { return QColor(64, 64, 64); }

// Same colour as the button face, so an edge drawn in it merges with a face beside it.
QColor Classic3DLight() { return ToQColor(clBtnFace); }

QPalette ClassicPalette() {
    QPalette palette;
    // Sets the role for all colour groups, so disabled and inactive widgets get the same colours
    // as active ones.
    const auto set = [&](QPalette::ColorRole role, const QColor& color) {
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, ToQColor(clBtnFace));
    set(QPalette::Button, ToQColor(clBtnFace));
    set(QPalette::Light, ToQColor(clBtnHighlight));
    set(QPalette::Midlight, Classic3DLight());
    set(QPalette::Dark, ToQColor(clBtnShadow));
    set(QPalette::Mid, ToQColor(clBtnShadow));
    set(QPalette::Shadow, Classic3DDarkShadow());
    set(QPalette::Base, ToQColor(clWindow));
    set(QPalette::Text, ToQColor(clWindowText));
    set(QPalette::WindowText, ToQColor(clWindowText));
    set(QPalette::ButtonText, ToQColor(clWindowText));
    set(QPalette::Highlight, QColor(10, 36, 106));
    set(QPalette::HighlightedText, QColor(255, 255, 255));
    return palette;
}

// The strips don't overlap at the corners that matter: for a 4x3 rectangle at 0,0 the top covers x
// 0 to 2 and the left y 0 to 1, while the right side takes all of x = 3 and the bottom all of y =
// 2. A 1x1 rectangle therefore ends up entirely in bottomRight.
void DrawEdgeRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width() - 1, 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height() - 1), topLeft);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
}

QRect DrawBevel(QPainter& painter, const QRect& rect, TBevelCut cut, int width) {
    if (cut == bvNone) return rect;
    const QColor light = ToQColor(clBtnHighlight);
    const QColor dark = ToQColor(clBtnShadow);
    QRect ring = rect;
    for (int i = 0; i < width; ++i) {
        if (cut == bvRaised)
            DrawEdgeRect(painter, ring, light, dark);
        else
            DrawEdgeRect(painter, ring, dark, light);
        // Each pass takes one pixel off every side: a 10x10 rectangle with width 2 returns 6x6 at
        // offset 2,2. Shrinking goes on even when nothing is left to draw, so a small rectangle
        // can come back with a zero or negative size.
        ring.adjust(1, 1, -1, -1);
    }
    return ring;
}

void DrawPushButtonFrame(QPainter& painter, const QRect& rect, bool pushed) {
    if (rect.width() < 2 || rect.height() < 2) return;
    const QColor light = ToQColor(clBtnHighlight);
    const QColor shadow = ToQColor(clBtnShadow);
    const QColor face = ToQColor(clBtnFace);
    const QColor darkShadow = Classic3DDarkShadow();
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    if (pushed) {
        DrawEdgeRect(painter, rect, darkShadow, light);
        // The inner ring and the face need more than 4 pixels each way. At 5x5 the inner ring is
        // 3x3 and the face a single pixel; at 4x4 only the outer ring is drawn and the middle
        // keeps what was there.
        if (rect.width() > 4 && rect.height() > 4) DrawEdgeRect(painter, inner, shadow, face);
    } else {
        DrawEdgeRect(painter, rect, light, darkShadow);
        if (rect.width() > 4 && rect.height() > 4) DrawEdgeRect(painter, inner, face, shadow);
    }
    if (rect.width() > 4 && rect.height() > 4) painter.fillRect(inner.adjusted(1, 1, -1, -1), face);
}

// Two rings, so the result is 4 pixels smaller each way (100x20 gives 96x16);
// kSunkenClientEdgeWidth has to agree with this.
QRect DrawSunkenClientEdge(QPainter& painter, const QRect& rect) {
    DrawEdgeRect(painter, rect, ToQColor(clBtnShadow), ToQColor(clBtnHighlight));
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    DrawEdgeRect(painter, inner, Classic3DDarkShadow(), Classic3DLight());
    return inner.adjusted(1, 1, -1, -1);
}
