/*
 * Prints one image as a one-page job on a given printer or the default one. The job is opened
 * first, and only then is the image fetched, turned into RGB, scaled to its printed size and
 * drawn. An allocation failure while drawing surfaces as EOutOfMemory.
 */
#include "printing/FormPrint.h"

#include <new>

#include "graphics/Exception.h"
#include "printing/PrintedSize.h"
#include "printing/Printer.h"

namespace {

// The image as the page takes it: 24-bit RGB, whatever the screen's format.
QImage DeviceIndependent(const QImage& image) {
    if (image.isNull()) {
        throw EOutOfMemory();
    }
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) {
        throw EOutOfMemory();
    }
    return rgb;
}

void DrawFormImage(TPrinter& printer, const std::function<QImage()>& getFormImage,
                   PixelDensity pixelsPerInch) {
    try {
        const QImage image = DeviceIndependent(getFormImage());
        const QSize printed = PrintedSize(image.size(), printer.Resolution(), pixelsPerInch);
        printer.Canvas().StretchDraw(QRect(QPoint(0, 0), printed), image);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

}  // namespace

void PrintFormImage(TPrinter& printer, const std::function<QImage()>& getFormImage,
                    PixelDensity pixelsPerInch) {
    // Outside the try block: if opening throws, there is no EndDoc call.
    printer.BeginDoc();
    try {
        DrawFormImage(printer, getFormImage, pixelsPerInch);
    } catch (...) {
        // The first failure is the one reported; the job is closed regardless.
        try {
            printer.EndDoc();
        } catch (...) {
        }
        throw;
    }
    // Not covered by the handler above, so an error in closing reaches the caller and EndDoc is
    // not called twice.
    printer.EndDoc();
}

void PrintFormImage(const std::function<QImage()>& getFormImage, PixelDensity pixelsPerInch) {
    PrintFormImage(*Printer(), getFormImage, pixelsPerInch);
}
