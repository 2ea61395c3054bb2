/*
 * Turns an uncompressed 24-bit bitmap held in memory into a QImage in two steps. The first checks
 * the headers against the byte count and returns a layout; the second copies pixels by that layout
 * without further bounds checks, so it needs a layout made from the same bytes. Failed checks
 * raise EInvalidGraphic, a failed image allocation EOutOfMemory.
 */
#include "graphics/BmpReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphics/Exception.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::int64_t kMaxSide = 32768;  // far beyond any picture of ours; bounds the allocation

// The top byte is cast before the shift because, as a promoted int, a value of 0x80 or more would
// not fit once shifted by 24.
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

[[noreturn]] void Invalid(const std::string& why) {
    throw EInvalidGraphic("Bitmap image is not valid: " + why);
}

}  // namespace

BmpLayout ReadBmpLayout(const unsigned char* data, std::size_t size) {
    if (!data) Invalid("no data");
    if (size < kFileHeaderSize + kInfoHeaderSize) Invalid("file too short");
    if (data[0] != 'B' || data[1] != 'M') Invalid("no BM signature");
    const std::size_t infoSize = Le32(data + 14);
    if (infoSize < kInfoHeaderSize || infoSize > size - kFileHeaderSize) Invalid("bad information header");
    // Read as signed, since a negative height marks rows stored from the top down.
    const std::int64_t width = std::int32_t(Le32(data + 18));
    const std::int64_t height = std::int32_t(Le32(data + 22));
    if (Le16(data + 26) != 1) Invalid("planes must be 1");
    if (Le16(data + 28) != 24) Invalid("only 24 bits per pixel are supported");
    if (Le32(data + 30) != 0) Invalid("compressed bitmaps are not supported");
    if (width <= 0 || width > kMaxSide || height == 0 || std::llabs(height) > kMaxSide)
        Invalid("bad dimensions");
    const std::size_t offset = Le32(data + 10);
    if (offset < kFileHeaderSize + infoSize || offset > size) Invalid("bad pixel data offset");
    // Rows are padded to a multiple of four bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 = 16.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    const std::size_t rows = std::size_t(std::llabs(height));
    // Counts the whole rows that fit after the offset, so the last row needs its padding too.
    if ((size - offset) / stride < rows) Invalid("pixel data truncated");
    return {int(width), int(rows), height > 0, offset, stride};
}

QImage ReadBmp(const unsigned char* data, std::size_t size) {
    return ReadBmpPixels(data, ReadBmpLayout(data, size));
}

QImage ReadBmpPixels(const unsigned char* data, const BmpLayout& layout) {
    QImage image(layout.width, layout.height, QImage::Format_RGB32);
    if (image.isNull()) throw EOutOfMemory();
    for (int y = 0; y < layout.height; ++y) {
        // With four bottom-up rows, y = 0 reads stored row 3.
        const int storedRow = layout.bottomUp ? layout.height - 1 - y : y;
        const unsigned char* src = data + layout.pixelOffset + std::size_t(storedRow) * layout.stride;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < layout.width; ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
    }
    return image;
}
