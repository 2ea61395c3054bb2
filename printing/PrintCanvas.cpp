/*
 * Collects images with their target rectangles in call order until TakeImages moves the list out,
 * leaving the canvas empty.
 */
#include "printing/PrintCanvas.h"

#include "graphics/Exception.h"

TPrintCanvas::TPrintCanvas(QSize dotsPerInch, QSize printableDots)
    : dotsPerInch_(dotsPerInch), printableDots_(printableDots) {}

void TPrintCanvas::StretchDraw(const QRect& target, const QImage& image) {
    if (target.isEmpty() || image.isNull()) {
        return;
    }
    QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // Null here means the conversion failed, since a null source has already returned.
    if (rgb.isNull()) {
        throw EOutOfMemory();
    }
    images_.push_back({target, std::move(rgb)});
}

std::vector<TPrintedImage> TPrintCanvas::TakeImages() { return std::exchange(images_, {}); }
