/*
 * Maps painter coordinates to whole device pixels and keeps pictures in those pixels.
 * DeviceMapping does the rounding, and KeptPicture uses it for making, checking and copying a
 * picture, so the three agree. A caller asks Fits first, calls Make when it returns false, and
 * then Draw, which copies without checking the fit itself. EnlargedPicture stands apart and only
 * resizes an image.
 */
#include "graphics/DevicePixels.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// The device pixel edge nearest to `at`: where the raster engine puts the
// edges of a filled rectangle, so kept pictures and fills meet without gaps.
int Edge(qreal at) { return qRound(at); }

}  // namespace

// Rotation and shear have a type above TxScale, and the test on m11 rules out mirroring.
DeviceMapping::DeviceMapping(const QPainter& painter)
    : transform_(painter.deviceTransform()),
      plain_(transform_.type() <= QTransform::TxScale && qFuzzyCompare(transform_.m11(), transform_.m22()) &&
             transform_.m11() > 0) {}

// Rounds both edges rather than the width, so neighbours share an edge. At scale 1.5, x = 1 and
// width 1 gives edges 2 and 3, and the next rectangle, x = 2, gives 3 and 5. The -1 is there
// because QRect's second corner is inclusive.
QRect DeviceMapping::DeviceRect(const QRect& rect) const {
    const QPointF topLeft = transform_.map(QPointF(rect.topLeft()));
    const QPointF bottomRight = transform_.map(QPointF(rect.x() + rect.width(), rect.y() + rect.height()));
    return QRect(QPoint(Edge(topLeft.x()), Edge(topLeft.y())),
                 QPoint(Edge(bottomRight.x()) - 1, Edge(bottomRight.y()) - 1));
}

// The shift is multiplied on the right, so it applies after the scaling and counts in device
// pixels.
QTransform DeviceMapping::Into(const QRect& deviceRect) const {
    return transform_ * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y());
}

void DrawDevicePixels(QPainter& painter, QPoint at, const QImage& image, const QRect& source) {
    // The world transform that cancels the rest of the way to the device
    // (its scale and the surface's place in the window), so that the
    // painter's coordinates are the device's pixels.
    const QTransform rest = painter.worldTransform().inverted() * painter.deviceTransform();
    painter.save();
    painter.setWorldTransform(rest.inverted());
    painter.drawImage(at, image, source.isNull() ? image.rect() : source);
    painter.restore();
}

// Equal pixel sizes are not enough, because the rounding offset affects how the contents fall on
// pixels. At scale 1.5 a width of 2 covers 3 pixels from device position 0 and also from 1.5, but
// the latter rounds to 2 and leaves an offset of -0.5 instead of 0, so the picture does not fit.
bool KeptPicture::Fits(const QPainter& painter, const QRect& rect) const {
    if (image_.isNull() || rect.size() != rect_.size()) return false;
    const DeviceMapping mapping(painter);
    if (!mapping.Plain()) return false;
    const QRect device = mapping.DeviceRect(rect);
    if (device.size() != image_.size()) return false;
    // From the rectangle's own corner into the picture, now and when it was made.
    const QTransform into = QTransform::fromTranslate(rect.x(), rect.y()) * mapping.Into(device);
    const QTransform made = QTransform::fromTranslate(rect_.x(), rect_.y()) * made_;
    return qFuzzyCompare(into.m11(), made.m11()) && qFuzzyCompare(into.m22(), made.m22()) &&
           std::abs(into.dx() - made.dx()) < 1e-6 && std::abs(into.dy() - made.dy()) < 1e-6;
}

void KeptPicture::Make(const QPainter& painter, const QRect& rect, QColor ground,
                       const std::function<void(QPainter&)>& paint) {
    const DeviceMapping mapping(painter);
    const QRect device = mapping.DeviceRect(rect);
    image_ = QImage(device.size(), QImage::Format_RGB32);
    rect_ = rect;
    made_ = mapping.Into(device);
    // Without an image there is nothing to paint on; `paint` is not called, and Fits keeps
    // returning false.
    if (image_.isNull()) return;
    image_.fill(ground);
    QPainter into(&image_);
    into.setTransform(made_);
    paint(into);
}

// `part` is in the same coordinates as the rectangle given to Make.
void KeptPicture::Draw(QPainter& painter, const QRect& part) const {
    const DeviceMapping mapping(painter);
    const QRect whole = mapping.DeviceRect(rect_);
    const QRect device = mapping.DeviceRect(part);
    DrawDevicePixels(painter, device.topLeft(), image_, device.translated(-whole.topLeft()));
}

QImage EnlargedPicture(const QImage& picture, QSize size) {
    if (size == picture.size()) return picture;
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    // The max keeps an empty picture from dividing by zero. Width 10 enlarged to 25 gives factor
    // 2, but 20 is not 25, so it is filtered; 30 gives factor 3 and, if the height matches,
    // blocks.
    const int factor = size.width() / std::max(picture.width(), 1);
    if (size != picture.size() * factor || factor < 2)
        return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    QImage enlarged(size, QImage::Format_RGB32);
    if (enlarged.isNull()) return enlarged;
    for (int y = 0; y < source.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* row = reinterpret_cast<QRgb*>(enlarged.scanLine(y * factor));
        for (int x = 0; x < source.width(); ++x)
            for (int i = 0; i < factor; ++i) row[x * factor + i] = from[x];
        // The first row of each block is complete by now, so the others are plain copies of it.
        for (int i = 1; i < factor; ++i)
            std::copy(row, row + size.width(), reinterpret_cast<QRgb*>(enlarged.scanLine(y * factor + i)));
    }
    return enlarged;
}
