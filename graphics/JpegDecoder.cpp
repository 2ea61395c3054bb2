#include "graphics/JpegDecoder.h"

#include <csetjmp>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>

#include <jpeglib.h>

#include "graphics/Exception.h"

namespace {

// The error manager: a fatal error jumps back to the call that set it up,
// which then raises EJPEG; every warning and trace message is dropped.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void ExitWithError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

void DropMessage(j_common_ptr, int) {}
void DropOutput(j_common_ptr) {}

void InstallErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& manager) {
    cinfo.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = ExitWithError;
    manager.base.emit_message = DropMessage;
    manager.base.output_message = DropOutput;
}

// RGB samples laid out as the screen's 32-bit pixels (blue, green, red, pad
// in memory), so that libjpeg writes the rows the screen blits as they are.
constexpr J_COLOR_SPACE kScreenRgb = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

void SetDecodeParameters(jpeg_decompress_struct& cinfo, int screenDepth) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.out_color_space = screenDepth <= 8 ? JCS_RGB : kScreenRgb;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.buffered_image = FALSE;
    if (screenDepth <= 8) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = 236;
        cinfo.two_pass_quantize = TRUE;
        cinfo.dither_mode = JDITHER_FS;
    } else {
        cinfo.quantize_colors = FALSE;
    }
}

// Destroys the decompressor however the decoding ends; destroying one that
// was never created, or twice, is harmless.
struct DecompressorGuard {
    jpeg_decompress_struct* cinfo;
    ~DecompressorGuard() { jpeg_destroy_decompress(cinfo); }
};

// Reads every scanline straight into `image`, whose rows match the output
// format. The rows are found from the first one: scanLine() checks for a
// shared copy at every call.
void ReadScanlines(jpeg_decompress_struct& cinfo, QImage& image) {
    unsigned char* const top = image.bits();
    const std::size_t stride = std::size_t(image.bytesPerLine());
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = int(cinfo.output_scanline);
        const int count = std::min<int>(16, int(cinfo.output_height) - first);
        for (int i = 0; i < count; ++i) rows[i] = top + std::size_t(first + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count));
    }
}

void CopyColorMap(const jpeg_decompress_struct& cinfo, QImage& image) {
    QList<QRgb> table(cinfo.actual_number_of_colors);
    for (int i = 0; i < cinfo.actual_number_of_colors; ++i)
        table[i] = qRgb(cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]);
    image.setColorTable(table);
}

// Runs `work` on a decompressor opened on the picture's bytes, its header
// read. A fatal error jumps back here and raises EJPEG. `work` leaves its
// results in the caller's objects: nothing local to this function changes
// after the jump point, so no jump back leaves a value undefined.
template <typename Work>
void WithDecompressor(const unsigned char* data, std::size_t size, Work&& work) {
    jpeg_decompress_struct cinfo{};
    ErrorManager manager{};
    DecompressorGuard guard{&cinfo};
    InstallErrorManager(cinfo, manager);
    if (setjmp(manager.jump)) throw EJPEG(manager.base.msg_code);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    work(cinfo);
}

}  // namespace

QSize ReadJpegSize(const unsigned char* data, std::size_t size) {
    QSize pictureSize;
    WithDecompressor(data, size, [&](jpeg_decompress_struct& cinfo) {
        pictureSize = QSize(int(cinfo.image_width), int(cinfo.image_height));
    });
    return pictureSize;
}

QImage DecodeJpeg(const unsigned char* data, std::size_t size, int screenDepth) {
    QImage image;
    WithDecompressor(data, size, [&](jpeg_decompress_struct& cinfo) {
        SetDecodeParameters(cinfo, screenDepth);
        jpeg_start_decompress(&cinfo);
        const int width = int(cinfo.output_width);
        const int height = int(cinfo.output_height);
        image = QImage(width, height, cinfo.quantize_colors ? QImage::Format_Indexed8 : QImage::Format_RGB32);
        if (image.isNull()) throw EOutOfMemory();
        ReadScanlines(cinfo, image);
        if (cinfo.quantize_colors) CopyColorMap(cinfo, image);
        jpeg_finish_decompress(&cinfo);
    });
    return image;
}
