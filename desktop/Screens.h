#pragma once
// The screens in the pixels windows are placed in: the X server's (device pixels) where the program
// runs on X11, Qt's logical pixels elsewhere.

#include <QRect>
#include <optional>
#include <vector>

class QScreen;

namespace desktop {

QRect PlacingRect(const QScreen* screen);
QRect PlacingScreenRect();
std::vector<QRect> PlacingScreenRects();
// The screen that holds most of the active window, if there is one.
std::optional<QRect> ActiveWindowScreen();

}  // namespace desktop
