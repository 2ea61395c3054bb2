#pragma once
// What the model needs to know of the primary screen. Tests may simulate
// another density; the program itself never does.

#include <QRect>
#include <vector>

int ScreenPixelsPerInch();         // logical pixels per inch, vertical
QRect ScreenRect();                // of the primary screen, in desktop pixels
std::vector<QRect> ScreenRects();  // every screen of the desktop

void SimulateScreenPixelsPerInch(int ppi);  // 0: the real screen's
