#pragma once
// A printer's default page settings as the print service gives them when the
// printer is chosen; they hold for every job of the run.

#include <QMarginsF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <string>

struct TPageSettings {
    std::string media;        // the service's media keyword, empty if it names none
    QSizeF paperPoints;       // paper size in the page's orientation, 1/72 inch
    QMarginsF marginsPoints;  // unprintable edges in the page's orientation
    bool landscape = false;
    QSize dotsPerInch{300, 300};  // across, down
    int copies = 1;

    QRectF PrintableAreaPoints() const { return QRectF(QPointF(0, 0), paperPoints) - marginsPoints; }

    // The printable area in printer dots, truncated as a device reports it.
    QSize PrintableAreaDots() const {
        const QRectF area = PrintableAreaPoints();
        return {int(area.width() * dotsPerInch.width() / 72.0),
                int(area.height() * dotsPerInch.height() / 72.0)};
    }
};
