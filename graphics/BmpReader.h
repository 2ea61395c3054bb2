#pragma once
// Uncompressed 24-bit Windows bitmaps, read from bytes held in memory.

#include <QImage>
#include <cstddef>

// Where a bitmap's pixels lie in its file, as its headers say.
struct BmpLayout {
    int width = 0;
    int height = 0;        // rows, always positive
    bool bottomUp = true;  // rows stored from the bottom row upward
    std::size_t pixelOffset = 0;
    std::size_t stride = 0;
};

// Validates the headers against the bytes: afterwards every pixel lies inside
// them. Raises EInvalidGraphic for a malformed file; reads only the headers.
BmpLayout ReadBmpLayout(const unsigned char* data, std::size_t size);

// Copies the pixels one to one into a 32-bit RGB picture (the screen's format).
QImage ReadBmpPixels(const unsigned char* data, const BmpLayout& layout);

// Both at once.
QImage ReadBmp(const unsigned char* data, std::size_t size);
