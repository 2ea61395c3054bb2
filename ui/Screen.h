#pragma once
// What the model needs to know of the screens.

#include <QRect>
#include <vector>

QRect ScreenRect();                // of the primary screen, in logical pixels
std::vector<QRect> ScreenRects();  // every screen of the desktop
