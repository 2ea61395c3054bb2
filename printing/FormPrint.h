#pragma once
// Printing a window: its image on one page of the default printer at its
// nominal size, from the top-left corner of the printable area.

#include <QImage>
#include <functional>

#include "printing/PrintedSize.h"
#include "printing/Printer.h"

// Starts printing the window image that getFormImage gives and returns at
// once; the print runs on the print object's own thread. Raises EPrinter
// "Printing in progress" while a print is under way. onEnded runs on the
// calling (window) thread once the print has ended, with the error it ended
// in (EPrinter, EOSError, EOutOfMemory) or none.
void PrintFormImage(const std::function<QImage()>& getFormImage, PixelDensity pixelsPerInch,
                    TPrinter::TEnded onEnded);
void PrintFormImage(TPrinter& printer, const std::function<QImage()>& getFormImage,
                    PixelDensity pixelsPerInch, TPrinter::TEnded onEnded);
