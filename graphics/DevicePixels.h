#pragma once
// Where a painter's coordinates (design units, 96 per inch) land on its
// device's pixels. At a device pixel ratio other than 1 every edge lands on
// the device pixel edge nearest to it, as the raster engine places the edges
// of filled rectangles, so boxes, bevels and pictures stay in register.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>
#include <functional>

class DeviceMapping {
public:
    explicit DeviceMapping(const QPainter& painter);

    // Only scaled (equally across and down) and moved: what a window or an
    // off-screen picture of it gives at any device pixel ratio.
    bool Plain() const { return plain_; }
    qreal Scale() const { return transform_.m11(); }
    // The device pixels that `rect` covers.
    QRect DeviceRect(const QRect& rect) const;
    // The transform that paints what lies at `deviceRect` into a picture of
    // those pixels, with the same rounding as here.
    QTransform Into(const QRect& deviceRect) const;

private:
    QTransform transform_;
    bool plain_;
};

// Copies `source` of `image` one to one with its top-left at device pixel
// `at`; the painter's clip decides what shows.
void DrawDevicePixels(QPainter& painter, QPoint at, const QImage& image, const QRect& source = QRect());

// A picture of how an element looks, kept from one paint to the next and
// made in the device pixels of the painter it is drawn with, so that a copy
// shows exactly what painting anew would.
class KeptPicture {
public:
    // Whether the picture was made for `rect` (painter coordinates) under a
    // painter that maps it as this one does.
    bool Fits(const QPainter& painter, const QRect& rect) const;
    // Made anew: filled with `ground`, then `paint` draws in the painter's coordinates.
    void Make(const QPainter& painter, const QRect& rect, QColor ground,
              const std::function<void(QPainter&)>& paint);
    // Copies the part of the picture where `part` (painter coordinates) lies.
    void Draw(QPainter& painter, const QRect& part) const;
    void Clear() { image_ = QImage(); }
    bool IsNull() const { return image_.isNull(); }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
    QTransform made_;  // from the painter's coordinates into the picture
    QRect rect_;
};

// A picture enlarged to `size`: at a whole multiple of its size every pixel
// becomes a block of that many pixels; otherwise filtered smoothly.
QImage EnlargedPicture(const QImage& picture, QSize size);
