#include "printing/PredictedFlate.h"

#include <libdeflate.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/Exception.h"

namespace {

// libdeflate at level 2 packs a window's rows smaller than zlib's default
// level (6) does, in a quarter of its time; its level 1 is no faster on them,
// and the levels above gain 1-5 % for 6-80 % more time (bench/README.md).
constexpr int kLevel = 2;

// PNG's predictor types, as the byte that leads each row.
constexpr uchar kNone = 0;
constexpr uchar kUp = 2;

// Each byte of a less the same byte of b, modulo 256, without borrows
// between bytes.
inline uint32_t ByteDifference(uint32_t a, uint32_t b) {
    constexpr uint32_t kHigh = 0x80808080u;
    return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
}

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// 0xffRRGGBB to the bytes R, G, B and one more that the next pixel (or the
// next row's predictor byte) overwrites.
inline void PutRgb(uint32_t pixel, uchar* out) {
    const uint32_t bytes = __builtin_bswap32(pixel) >> 8;  // R, G, B, 0 in memory
    std::memcpy(out, &bytes, 4);
}

// One row as the stream holds it: its predictor byte, then its pixels. A row
// ends one byte past its last pixel's; the caller gives it room.
void PredictRow(const uint32_t* row, const uint32_t* above, int width, uchar* out) {
    *out++ = above ? kUp : kNone;
    if (!above) {
        for (int x = 0; x < width; ++x) PutRgb(row[x], out + 3 * x);
        return;
    }
    for (int x = 0; x < width; ++x) PutRgb(ByteDifference(row[x], above[x]), out + 3 * x);
}

struct TCompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

std::string PredictedFlateFilter(int width) {
    return "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns " +
           std::to_string(width) + " >>";
}

QByteArray PredictedFlateRgb(const QImage& source) {
    const QImage image =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        throw EOutOfMemory();
    }
    const int width = image.width();
    const size_t rowBytes = size_t(width) * 3 + 1;
    const size_t size = rowBytes * size_t(image.height());
    std::unique_ptr<uchar[]> rows(new (std::nothrow) uchar[size + 1]);
    std::unique_ptr<libdeflate_compressor, TCompressorDeleter> compressor(
        libdeflate_alloc_compressor(kLevel));
    if (!rows || !compressor) {
        throw EOutOfMemory();
    }
    const uint32_t* above = nullptr;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        PredictRow(row, above, width, rows.get() + rowBytes * size_t(y));
        above = row;
    }
    QByteArray packed(qsizetype(libdeflate_zlib_compress_bound(compressor.get(), size)), Qt::Uninitialized);
    const size_t length =
        libdeflate_zlib_compress(compressor.get(), rows.get(), size, packed.data(), size_t(packed.size()));
    if (length == 0) {
        throw EOutOfMemory();  // the bound holds any stream: a failure is the library's
    }
    packed.truncate(qsizetype(length));
    return packed;
}
