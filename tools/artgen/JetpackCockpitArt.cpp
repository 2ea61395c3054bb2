#include "Art.h"

// Placeholder until the artwork is painted.
QImage PaintJetpackCockpit() {
    QImage image(641, 480, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 40));
    return image;
}
