#pragma once
// Printing a window: its image on one page of the default printer at its
// nominal size, from the top-left corner of the printable area.

#include <QImage>
#include <functional>

#include "printing/PrintedSize.h"

class TPrinter;

// Opens the job, takes the window image, draws it at its printed size and
// closes the job; the job is closed whenever it was opened. Raises the
// print object's errors (EPrinter, EOSError, EOutOfMemory).
void PrintFormImage(const std::function<QImage()>& getFormImage, PixelDensity pixelsPerInch);
void PrintFormImage(TPrinter& printer, const std::function<QImage()>& getFormImage,
                    PixelDensity pixelsPerInch);
