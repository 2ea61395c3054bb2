#include "Art.h"

// Placeholder until the artwork is painted.
QImage PaintKovrajetCockpit() {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 40));
    return image;
}
