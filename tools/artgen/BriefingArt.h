#pragma once
// Shared helpers of the briefing-screen painters: deterministic noise, text
// outlines fitted to exact ink boxes, and per-pixel shaded spheres.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>

// Smooth value noise in [0, 1] on an integer lattice hashed with seed.
double BriefingNoise(double x, double y, double z, uint32_t seed);

// Sum of octaves of BriefingNoise, normalised to [0, 1].
double BriefingFbm(double x, double y, double z, int octaves, uint32_t seed);

// Distance to the nearest of the jittered cell points (cellular noise), in
// cell units; small near a cell point, about 0.5 to 1 between them.
double BriefingCells(double x, double y, double z, uint32_t seed);

// Outline of text whose letters stand gapEm ems apart, scaled and moved so
// that its ink box is exactly box.
QPainterPath BriefingFittedText(const QString& text, const QFont& font, const QRectF& box,
                                double gapEm = 0.0);

// What a sphere's surface looks like at a point (x, y, z) of the unit sphere,
// z towards the viewer.
struct BriefingSurface {
    std::function<QColor(double x, double y, double z)> albedo;
    std::function<double(double x, double y, double z)> height;  // bump relief; may be empty
    double bumpStrength = 0.0;
    double specular = 0.3;
    double shininess = 20.0;
    double rimGloss = 0.0;  // how much of the ground a glossy rim mirrors
};

// Shades a sphere lit from the upper left into image, with anti-aliased rim.
void BriefingPaintSphere(QImage& image, QPointF centre, double diameter, const BriefingSurface& surface);

// Soft dark ellipse beneath an object (multiplies the ground).
void BriefingPaintShadow(QImage& image, QPointF centre, double rx, double ry, double strength);

// Box blur of every channel, repeated three times (close to a Gaussian).
void BriefingBlur(QImage& image, int radius);

// Fills path with a vertical gradient from top to bottom colour and gives it
// an inner bevel (light upper-left edge, dark lower-right edge) and a soft
// drop shadow on what lies beneath; the ink stays inside the path.
void BriefingPaintEmbossed(QImage& image, const QPainterPath& path, const QColor& top, const QColor& bottom,
                           double bevel, QPointF shadowOffset, int shadowAlpha);

double BriefingClamp01(double v);
QColor BriefingMix(const QColor& a, const QColor& b, double t);
