#pragma once
// Uncompressed 24-bit Windows bitmaps, read from bytes held in memory.

#include <QImage>
#include <cstddef>

// Validates the headers against the bytes and copies the pixels one to one
// into a 32-bit RGB picture. Raises EInvalidGraphic for a malformed file and
// never reads outside the given bytes.
QImage ReadBmp(const unsigned char* data, std::size_t size);
