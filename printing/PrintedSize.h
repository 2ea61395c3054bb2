#pragma once
// Size of a screen image on paper: as many inches as its pixels make at the
// screen's pixels per inch.

#include <QSize>

// value * numerator / denominator with the product formed exactly and divided
// once, rounded to the nearest integer, a half away from zero.
int ScaleRounded(int value, int numerator, int denominator);

// The image's size in printer dots for a printer of dotsPerInch (across,
// down) and a window of pixelsPerInch.
QSize PrintedSize(QSize imagePixels, QSize dotsPerInch, int pixelsPerInch);
