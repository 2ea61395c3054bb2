#pragma once
// Writes a one-page PDF document that carries images losslessly: each image
// is an RGB image at its own pixel size, its rows predicted and
// Flate-compressed (printing/PredictedFlate.h), placed and cut by the page's
// printable area. Its size depends on the pixels, not on the
// printer's resolution.

#include <QByteArray>
#include <vector>

#include "printing/PrintCanvas.h"
#include "printing/PrintPageSettings.h"

// Raises EOutOfMemory when the buffers cannot be had.
QByteArray WritePdfPage(const TPageSettings& page, const std::vector<TPrintedImage>& images);
