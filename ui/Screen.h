#pragma once
// What the model needs to know of the screens.

#include <QRect>
#include <vector>

class QScreen;

QRect ScreenRect();                // of the primary screen, in logical pixels
std::vector<QRect> ScreenRects();  // every screen of the desktop

// The same in the X server's pixels (device pixels) where the program runs on
// X11, in logical pixels elsewhere: the pixels windows are placed in.
QRect PlacingRect(const QScreen* screen);
QRect PlacingScreenRect();
std::vector<QRect> PlacingScreenRects();
