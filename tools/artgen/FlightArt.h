#pragma once
// Drawing helpers shared by the four flight pictures (the two craft and the
// two cockpit diagrams): mottled surfaces, flat polygons, seven-segment
// readouts and the call-out boxes with their leader lines.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QVector>

// A call-out box: its white interior (inclusive pixel bounds) and the leader
// line, a polyline in picture pixels that starts on the frame's outer edge.
// An empty leader means the box has no line.
struct Callout {
    QRect interior;
    QVector<QPoint> leader;
};

inline constexpr QRgb kCalloutWhite = 0xffffffff;
inline constexpr QRgb kCalloutYellow = 0xffffff00;
inline constexpr int kCalloutFrame = 5;

// Smooth value noise in [0, 1), repeatable for a given seed.
double FlightNoise(double x, double y, int seed);

// Several octaves of FlightNoise, still in [0, 1).
double FlightFractal(double x, double y, int seed, int octaves);

// A surface of the given size in base colour, mottled by fractal noise of
// the given amplitude (in colour steps) and feature size (in pixels).
QImage FlightMottle(QSize size, QColor base, int amplitude, double featureSize, int seed);

// Fills a polygon with one flat colour and no antialiasing, so that the
// pixels around it keep their exact colours.
void FlightFlat(QPainter& painter, const QPolygon& polygon, QColor colour);

// Draws the decimal digits of text as a seven-segment readout whose digits
// are digitWidth x digitHeight pixels; other characters leave a gap.
void FlightSegments(QPainter& painter, QPoint topLeft, const QString& text, int digitWidth, int digitHeight,
                    QColor colour);

// The yellow frame, the white interior and the leader line of each box.
void FlightDrawCallouts(QImage& image, const QVector<Callout>& callouts);

// The green outside view of both cockpits: sky brightening in bands from
// area's top down to the horizon row, a thin white horizon line, dark
// mottled ground below it. Paints only inside the painter's clip.
void FlightPaintView(QPainter& painter, QRect area, int horizonY);

// A green pyramid standing on the horizon, lit from the left.
void FlightPyramid(QPainter& painter, int left, int right, QPoint apex, int baseY);

// A rounded dark display in a grey bezel, with red seven-segment digits
// centred in it.
void FlightDisplay(QPainter& painter, QRect rect, const QString& digits, int digitHeight);

// A small square warning lamp in a dark socket; lit lamps glow.
void FlightLamp(QPainter& painter, QRect rect, QColor colour, bool lit);

// A raised bevel of one pixel: light on the top and left, dark on the bottom
// and right.
void FlightBevel(QPainter& painter, QRect rect, QColor light, QColor dark);
