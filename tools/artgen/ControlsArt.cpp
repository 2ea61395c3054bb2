#include "Art.h"

// Placeholder until the artwork is painted.
QImage PaintControls() {
    QImage image(1000, 660, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    return image;
}
