/*
 * Decodes JPEG data held in memory into a QImage through libjpeg, or reads just its dimensions.
 * Both entry points follow the same order: guard, error manager, jump point, and then the library
 * calls, any of which may jump back on a fatal error and end in EJPEG. DecodeJpeg delivers 32-bit
 * pixels, or palette indices with a colour table for screens of at most 8 bits.
 */
#include "ui/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "ui/Exception.h"

namespace {

// The error manager: a fatal error jumps back to the call that set it up,
// which then raises EJPEG; every warning and trace message is dropped.
struct ErrorManager {
    // Must stay the first member: ExitWithError casts the library's pointer to `base` back to the
    // whole structure.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, hence the jump.
void ExitWithError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

// libjpeg treats recoverable damage as a warning, so such a picture is decoded as far as possible
// and raises nothing.
void DropMessage(j_common_ptr, int) {}
void DropOutput(j_common_ptr) {}

void InstallErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& manager) {
    cinfo.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = ExitWithError;
    manager.base.emit_message = DropMessage;
    manager.base.output_message = DropOutput;
}

// Must run between jpeg_read_header, which fills in defaults that would overwrite these values,
// and jpeg_start_decompress, which acts on them.
void SetDecodeParameters(jpeg_decompress_struct& cinfo, int screenDepth) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.out_color_space = JCS_RGB;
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

void ExpandRgbRow(const JSAMPLE* rgb, QRgb* out, int width) {
    for (int x = 0; x < width; ++x, rgb += 3) out[x] = qRgb(rgb[0], rgb[1], rgb[2]);
}

// Destroys the decompressor however the decoding ends; destroying one that
// was never created, or twice, is harmless.
struct DecompressorGuard {
    jpeg_decompress_struct* cinfo;
    ~DecompressorGuard() { jpeg_destroy_decompress(cinfo); }
};

// Reads every scanline into `image`, which matches the output format.
void ReadScanlines(jpeg_decompress_struct& cinfo, QImage& image, std::vector<JSAMPLE>& rowBuffer) {
    const bool quantised = cinfo.quantize_colors;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        // Palette indices are one byte per pixel and go straight into the image; RGB triples need
        // the detour through the row buffer.
        JSAMPROW row = quantised ? image.scanLine(y) : rowBuffer.data();
        // Advances output_scanline by the line read, which is what ends the loop.
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (!quantised) ExpandRgbRow(rowBuffer.data(), reinterpret_cast<QRgb*>(image.scanLine(y)), image.width());
    }
}

void CopyColorMap(const jpeg_decompress_struct& cinfo, QImage& image) {
    QList<QRgb> table(cinfo.actual_number_of_colors);
    for (int i = 0; i < cinfo.actual_number_of_colors; ++i)
        table[i] = qRgb(cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]);
    image.setColorTable(table);
}

}  // namespace

QSize ReadJpegSize(const unsigned char* data, std::size_t size) {
    jpeg_decompress_struct cinfo{};
    ErrorManager manager{};
    // The structure is zeroed above, so the guard finds no memory to free if creation itself
    // fails.
    DecompressorGuard guard{&cinfo};
    InstallErrorManager(cinfo, manager);
    if (setjmp(manager.jump)) throw EJPEG(manager.base.msg_code);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    return QSize(int(cinfo.image_width), int(cinfo.image_height));
}

QImage DecodeJpeg(const unsigned char* data, std::size_t size, int screenDepth) {
    jpeg_decompress_struct cinfo{};
    ErrorManager manager{};
    DecompressorGuard guard{&cinfo};
    // Declared before the jump point, so an error leaves them destructible.
    QImage image;
    std::vector<JSAMPLE> rowBuffer;
    InstallErrorManager(cinfo, manager);
    if (setjmp(manager.jump)) throw EJPEG(manager.base.msg_code);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    SetDecodeParameters(cinfo, screenDepth);
    jpeg_start_decompress(&cinfo);
    const bool quantised = cinfo.quantize_colors;
    // The output size is known only after jpeg_start_decompress, so the image cannot be made
    // earlier.
    image = QImage(int(cinfo.output_width), int(cinfo.output_height),
                   quantised ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image.isNull()) throw EOutOfMemory();
    // Three bytes per pixel: a width of 100 needs 300.
    if (!quantised) rowBuffer.resize(size_t(cinfo.output_width) * 3);
    ReadScanlines(cinfo, image, rowBuffer);
    // Has to come before jpeg_finish_decompress, which releases the colour map.
    if (quantised) CopyColorMap(cinfo, image);
    jpeg_finish_decompress(&cinfo);
    return image;
}
