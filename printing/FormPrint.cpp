/*
 * Passes the image getter, density and end callback on to a printer's Print; the shorter overload
 * uses the printer that Printer() returns.
 */
#include "printing/FormPrint.h"

void PrintFormImage(TPrinter& printer, const std::function<QImage()>& getFormImage,
                    PixelDensity pixelsPerInch, TPrinter::TEnded onEnded) {
    printer.Print(getFormImage, pixelsPerInch, std::move(onEnded));
}

void PrintFormImage(const std::function<QImage()>& getFormImage, PixelDensity pixelsPerInch,
                    TPrinter::TEnded onEnded) {
    PrintFormImage(*Printer(), getFormImage, pixelsPerInch, std::move(onEnded));
}
