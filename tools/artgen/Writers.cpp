/*
 * Turns finished QImages into picture files and finds the typeface for their lettering. Both
 * writers first convert to Format_RGB888, so the code after that sees three bytes per pixel in the
 * order red, green, blue, whatever format came in. The JPEG passes row by row through libjpeg into
 * a stdio file, while the BMP is assembled whole in memory and written in one call. A file or font
 * that cannot be opened is raised as std::runtime_error.
 */
#include "Art.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

void WriteBaselineJpeg(const QImage& source, const QString& path, int quality) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path.toStdString());

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // libjpeg needs its error handler in place before jpeg_create_compress, and in_color_space
    // before jpeg_set_defaults, which derives the stored colour space from it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = image.width();
    cinfo.image_height = image.height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are what the pictures must be: YCbCr 4:2:0, two standard
    // quantisation tables, four standard Huffman tables, no restarts.
    jpeg_set_defaults(&cinfo);
    // TRUE caps the quantisation steps at 255, the most a baseline file can hold. This scales the
    // tables, so it comes after jpeg_set_defaults, which would reset them.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = FALSE;
    cinfo.restart_interval = 0;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 1;
    cinfo.X_density = 96;
    cinfo.Y_density = 96;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

namespace {
// Stores the low bytes of v, least significant first: 54 in four bytes becomes 36 00 00 00 in hex.
// The vector must already reach past at + bytes.
void PutLe(std::vector<unsigned char>& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = (v >> (8 * i)) & 0xff;
}
}  // namespace

void WriteBmp24(const QImage& source, const QString& path) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    // BMP rows fill whole groups of four bytes: a width of 5 needs 15 bytes and takes 16.
    const int stride = (w * 3 + 3) & ~3;
    // The 54 bytes are a 14-byte file header and a 40-byte info header. Zero filling also supplies
    // the row padding and the header fields not set below, such as "no compression".
    std::vector<unsigned char> file(54 + size_t(stride) * h, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLe(file, 2, uint32_t(file.size()), 4);
    PutLe(file, 10, 54, 4);
    PutLe(file, 14, 40, 4);
    PutLe(file, 18, w, 4);
    PutLe(file, 22, h, 4);
    PutLe(file, 26, 1, 2);
    PutLe(file, 28, 24, 2);
    PutLe(file, 34, uint32_t(stride) * h, 4);
    // Pixels per metre, about 96 per inch (96 / 0.0254), to agree with the JPEG density.
    PutLe(file, 38, 3779, 4);
    PutLe(file, 42, 3779, 4);
    for (int y = 0; y < h; ++y) {
        const uchar* src = image.constScanLine(h - 1 - y);  // bottom row first
        unsigned char* dst = file.data() + 54 + size_t(y) * stride;
        for (int x = 0; x < w; ++x) {
            dst[3 * x + 0] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x + 0];
        }
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(file.data()), qint64(file.size())) != qint64(file.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString LoadArtFont(const QString& fileName) {
    static const QStringList dirs = {"/usr/share/fonts/truetype/dejavu/",
                                     "/usr/share/fonts/truetype/liberation/", "/usr/share/fonts/truetype/"};
    // The first folder whose file Qt accepts wins; addApplicationFont gives -1 for a missing or
    // unreadable one. The result is the family name for a QFont, not a path.
    for (const QString& dir : dirs) {
        const int id = QFontDatabase::addApplicationFont(dir + fileName);
        if (id >= 0) return QFontDatabase::applicationFontFamilies(id).value(0);
    }
    throw std::runtime_error("font not found: " + fileName.toStdString());
}
