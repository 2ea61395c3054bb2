#include "Art.h"

// Placeholder until the artwork is painted.
QImage PaintKovrajetCraft() {
    QImage image(441, 210, QImage::Format_RGB32);
    image.fill(QColor(17, 17, 255));
    return image;
}
