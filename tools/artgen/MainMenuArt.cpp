#include "Art.h"

// Placeholder until the artwork is painted.
QImage PaintMainMenu() {
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(QColor(188, 138, 147));
    return image;
}
