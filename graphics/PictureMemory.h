#pragma once
// Memory for decoded pictures, from one region that the kernel may back with
// 2 MiB pages: a full-window picture then costs two page faults at its first
// drawing instead of about 750, a quarter of its decoding time.
//
// Pictures are kept until the program ends, so blocks are handed out one
// after another. A block given back is reused once every block after it is
// back too; when none is in use, the region's memory goes back to the system.
// Whatever does not fit is an ordinary image.
// Used from the one user-interface thread only, as every picture is.

#include <QImage>
#include <cstddef>

// A 32-bit (QImage::Format_RGB32) image of that size whose pixels are not yet
// written; a null image when even ordinary memory is out.
QImage NewPictureImage(int width, int height);

// Bytes of the region now handed out, for tests and diagnostics.
std::size_t PictureMemoryInUse();
