#include "Art.h"

// Placeholder until the artwork is painted.
QImage PaintScenario() {
    QImage image(1024, 768, QImage::Format_RGB32);
    image.fill(QColor(190, 180, 230));
    return image;
}
