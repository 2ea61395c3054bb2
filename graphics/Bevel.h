#pragma once
// The desktop's classic one-pixel edges and its two-pixel sunken edge, drawn
// pixel-exactly: the geometry of panels, memos and flat buttons depends on
// them, so they are not left to the active Qt style.

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QRect>

#include "graphics/Graphics.h"

// The two shades of the classic scheme that the element settings never name.
QColor Classic3DDarkShadow();
QColor Classic3DLight();

// The classic scheme as a Qt palette, for what Qt draws for us (the text of a memo).
QPalette ClassicPalette();

// A one-pixel rectangle on the outline of `rect`: its top and left sides in
// `topLeft`, its right and bottom sides in `bottomRight`, which also take the
// top-right and bottom-left corner pixels.
void DrawEdgeRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

// `width` nested one-pixel rectangles from the outline of `rect` inward,
// light above and left for bvRaised, dark for bvLowered; nothing for bvNone.
// Returns the rectangle inside them.
QRect DrawBevel(QPainter& painter, const QRect& rect, TBevelCut cut, int width);

// The classic push-button frame, two one-pixel rings around the face, raised
// or pushed in, with the face filled: drawn as filled rectangles so that at
// any device scale its rings are as thick as the edges of the bevels.
void DrawPushButtonFrame(QPainter& painter, const QRect& rect, bool pushed);

// The two-pixel sunken edge of text boxes and bordered panels. Returns the
// rectangle inside it.
QRect DrawSunkenClientEdge(QPainter& painter, const QRect& rect);
constexpr int kSunkenClientEdgeWidth = 2;
