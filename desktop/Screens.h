#pragma once
// The screens in the pixels windows are placed in: the X server's (device pixels) where the program
// runs on X11, Qt's logical pixels elsewhere.

#include <QRect>
#include <optional>
#include <vector>

class QScreen;

namespace desktop {

QRect PlacingRect(const QScreen* screen);
// The same less what the panels take (their work area): where a window is centred at its first
// showing, so that no title bar lies under a panel where it cannot be grabbed.
QRect WorkRect(const QScreen* screen);
QRect WorkScreenRect();
// The screen of the active window, if there is one.
QScreen* ActiveWindowScreen();

}  // namespace desktop
