#pragma once
// Size of a screen image on paper: as many inches as its pixels make at the
// screen's pixels per inch.

#include <QSize>
#include <cstdint>

// value * numerator / denominator with the product formed exactly and divided
// once, rounded to the nearest integer, a half away from zero.
int ScaleRounded(int value, int numerator, int denominator);

// A screen's pixels per inch as an exact fraction: pixels per `inches`
// inches. 96 logical pixels per inch at a device pixel ratio of 1.25 are 120
// device pixels per inch; at a ratio of 1.3, 624 per 5 inches.
struct PixelDensity {
    constexpr PixelDensity(std::int64_t pixels, std::int64_t inches = 1) : pixels(pixels), inches(inches) {}
    std::int64_t pixels;
    std::int64_t inches;
    bool operator==(const PixelDensity&) const = default;
};

// The device pixels per inch of a screen of that many logical pixels per
// inch at that device pixel ratio; the ratio is taken to a thousandth.
PixelDensity DevicePixelDensity(int logicalPixelsPerInch, double devicePixelRatio);

// The image's size in printer dots for a printer of dotsPerInch (across,
// down) and a screen of that density.
QSize PrintedSize(QSize imagePixels, QSize dotsPerInch, PixelDensity pixelsPerInch);
