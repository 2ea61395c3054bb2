// libFuzzer target for the picture decoding path. The first byte picks the
// operation, the rest is the file:
//   0  JPEG header only (what building a window reads)
//   1  JPEG full decode for a deep screen (24-bit colour)
//   2  JPEG full decode for an 8-bit screen (two-pass quantiser, dithering)
//   3  BMP load as a picture box makes it: headers, then the pixels
// Only the clean errors are caught; anything else that escapes is a finding.
#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>

#include "graphics/BmpReader.h"
#include "graphics/Exception.h"
#include "graphics/JpegDecoder.h"
#include "graphics/Picture.h"

namespace {

// A header may claim up to 65500 x 65500 pixels in a few bytes, and libjpeg
// then decodes the whole area from filler data: legitimate work, but it would
// only exhaust the fuzzer's memory and time. Decodes are bounded by the
// header's size, at one megapixel (the largest built-in picture is 1024 x 768),
// which keeps every input fast.
constexpr std::int64_t kMaxDecodedPixels = 1024 * 1024;

enum class Operation : std::uint8_t { kJpegHeader, kJpegDecodeDeep, kJpegDecodePalette, kBmpLoad, kCount };

void CheckDecodedSize(const QImage& image, QSize header) {
    if (image.size() != header) __builtin_trap();  // the decode disagrees with the header it read
}

void DecodeWithinLimit(const unsigned char* data, std::size_t size, int screenDepth) {
    const QSize header = ReadJpegSize(data, size);
    if (std::int64_t(header.width()) * header.height() > kMaxDecodedPixels) return;
    const QImage image = DecodeJpeg(data, size, screenDepth);
    CheckDecodedSize(image, header);
    const QImage::Format expected = screenDepth <= 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32;
    if (image.format() != expected) __builtin_trap();
    if (expected == QImage::Format_Indexed8 && (image.colorCount() < 1 || image.colorCount() > 236))
        __builtin_trap();
}

void LoadBitmap(const unsigned char* data, std::size_t size) {
    // As a window does: LoadGraphic checks the headers when the window is
    // built, the first draw copies the pixels. The bytes are used in place,
    // so the reader must stay inside exactly these.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto graphic = LoadGraphic(PictureFormat::TBitmap, bytes);
    if (graphic->Width() <= 0 || graphic->Height() <= 0) __builtin_trap();
    const QImage& image = dynamic_cast<const TBitmap&>(*graphic).Image();
    if (image.size() != graphic->Size()) __builtin_trap();
}

void Run(Operation operation, const unsigned char* data, std::size_t size) {
    switch (operation) {
        case Operation::kJpegHeader: {
            const QSize header = ReadJpegSize(data, size);
            if (header.width() <= 0 || header.height() <= 0) __builtin_trap();
            break;
        }
        case Operation::kJpegDecodeDeep:
            DecodeWithinLimit(data, size, 24);
            break;
        case Operation::kJpegDecodePalette:
            DecodeWithinLimit(data, size, 8);
            break;
        case Operation::kBmpLoad:
            LoadBitmap(data, size);
            break;
        case Operation::kCount:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto operation = Operation(data[0] % std::uint8_t(Operation::kCount));
    // libFuzzer's buffer ends exactly at the input's end, so ASan sees any read past the file.
    try {
        Run(operation, data + 1, size - 1);
    } catch (const EJPEG&) {
    } catch (const EInvalidGraphic&) {
    } catch (const EOutOfMemory&) {
    }
    return 0;
}
