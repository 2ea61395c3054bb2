#pragma once
// The drawing surface of the one page of a print job. Coordinates are printer
// dots with the origin at the top-left corner of the printable area; what the
// page cannot hold is cut off when the page is written.

#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

struct TPrintedImage {
    QRect target;  // printer dots, relative to the printable area
    QImage image;  // 32-bit RGB (QImage::Format_RGB32), drawn stretched to target
};

class TPrintCanvas {
public:
    TPrintCanvas(QSize dotsPerInch, QSize printableDots);

    // Copies image, stretched to target, onto the page.
    void StretchDraw(const QRect& target, const QImage& image);

    QSize DotsPerInch() const { return dotsPerInch_; }
    QSize PrintableSize() const { return printableDots_; }
    const std::vector<TPrintedImage>& Images() const { return images_; }
    std::vector<TPrintedImage> TakeImages();

private:
    QSize dotsPerInch_;
    QSize printableDots_;
    std::vector<TPrintedImage> images_;
};
