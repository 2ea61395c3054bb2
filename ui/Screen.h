#pragma once
// What the model needs to know of the primary screen. Tests may simulate
// another density or colour depth; the program itself never does.

#include <QSize>

int ScreenPixelsPerInch();  // logical pixels per inch, vertical
int ScreenColorDepth();     // bits per pixel
QSize ScreenSize();         // of the primary screen, in pixels

void SimulateScreenPixelsPerInch(int ppi);  // 0: the real screen's
void SimulateScreenColorDepth(int depth);   // 0: the real screen's
