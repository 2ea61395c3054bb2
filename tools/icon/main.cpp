// Writes the program's 32 x 32 icon as hicolor theme PNGs for the desktop, or checks committed ones,
// or writes the pixel table the program builds its window icon from.
// The larger sizes repeat each pixel (a 16-colour icon stays crisp that way); the sizes between
// the whole multiples are area-averaged from the next multiple up.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppIcon.h"

namespace {

// The same identifier that TApplication gives to setDesktopFileName; the two have to change
// together.
constexpr const char* kIconName = "io.github.kovra.Kovra";
constexpr int kBaseSize = 32;
const std::vector<int> kSizes = {16, 24, 32, 48, 64, 128, 256};

// Integer division maps each factor x factor block back to one source pixel: at factor 4, columns
// 0 to 3 all read column 0.
QImage Repeated(const QImage& image, int factor) {
    QImage big(image.width() * factor, image.height() * factor, QImage::Format_ARGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.setPixel(x, y, image.pixel(x / factor, y / factor));
    return big;
}

// Multiples of 32 are plain repeats. Any other size is enlarged to the next multiple and then
// scaled down: 48 gives (48 + 31) / 32 = 2, so it is averaged from 64 x 64, while 16 and 24 come
// straight from the 32 x 32 base.
QImage IconOfSize(const QImage& base, int size) {
    if (size % kBaseSize == 0) return Repeated(base, size / kBaseSize);
    const int factor = (size + kBaseSize - 1) / kBaseSize;
    // Premultiplied, so the transparent outside does not darken the rim.
    return Repeated(base, factor)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

// %2 stands twice and one arg() call fills both, giving for size 48 a path ending in
// icons/hicolor/48x48/apps/ and the icon name.
QString IconPath(const QString& dataDir, int size) {
    return QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png").arg(dataDir).arg(size).arg(kIconName);
}

// Stops at the first size that cannot be saved, leaving the smaller ones written. The result of
// mkpath is not looked at: a folder that could not be made shows up as a failed save.
bool Write(const QImage& base, const QString& dataDir) {
    for (int size : kSizes) {
        const QString path = IconPath(dataDir, size);
        QDir().mkpath(QFileInfo(path).path());
        if (!IconOfSize(base, size).save(path, "PNG")) {
            std::fprintf(stderr, "kovra-icon: cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return true;
}

// Compares pixels, not bytes: another zlib may pack the same picture differently.
bool Check(const QImage& base, const QString& dataDir) {
    // Unlike Write, this carries on after a failure, so that one run names every size that is
    // missing or out of date.
    bool same = true;
    for (int size : kSizes) {
        const QString path = IconPath(dataDir, size);
        const QImage stored(path);
        if (stored.isNull()) {
            std::fprintf(stderr, "kovra-icon: %s is missing or not a picture\n", qPrintable(path));
            same = false;
        } else if (stored.convertToFormat(QImage::Format_ARGB32) != IconOfSize(base, size)) {
            std::fprintf(stderr, "kovra-icon: %s differs from the program's icon (%dx%d)\n", qPrintable(path),
                         stored.width(), stored.height());
            same = false;
        }
    }
    return same;
}

bool WritePixelTable(const QImage& base, const char* file) {
    // An empty result means the icon could not be expressed in the table. This is settled before
    // fopen, whose "w" mode would empty an existing table.
    const std::vector<std::string> rows = IconPixelRows(base);
    if (rows.empty()) {
        std::fprintf(stderr, "kovra-icon: the icon holds a pixel outside its sixteen colours\n");
        return false;
    }
    std::FILE* out = std::fopen(file, "w");
    if (!out) {
        std::fprintf(stderr, "kovra-icon: cannot write %s\n", file);
        return false;
    }
    std::fprintf(out, "#pragma once\n"
                      "// The program's window icon as a pixel table: '.' is transparent, a hexadecimal digit one\n"
                      "// of the sixteen colours. Written by `kovra-icon --pixels app/AppIconPixels.h` from the\n"
                      "// icon as drawn; not edited by hand.\n"
                      "inline constexpr const char* kProgramIconPixels[] = {\n");
    for (const std::string& row : rows) std::fprintf(out, "    \"%s\",\n", row.c_str());
    std::fprintf(out, "};\n");
    // Buffered text may reach the disk only at the close, so the file name is printed only once
    // that has succeeded.
    const bool written = std::fclose(out) == 0;
    if (written) std::printf("%s\n", file);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    // A flag counts only together with exactly one argument after it; a single argument is taken
    // as the data folder.
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    const bool pixels = argc == 3 && std::strcmp(argv[1], "--pixels") == 0;
    if (argc != 2 && !check && !pixels) {
        std::fprintf(stderr, "usage: kovra-icon [--check] DATADIR | kovra-icon --pixels FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program name, so it never interprets this tool's own options. It keeps
    // a reference to the count, which is why that is a variable living as long as the application
    // object.
    int one = 1;
    QGuiApplication application(one, argv);
    const QString dataDir = QString::fromLocal8Bit(argv[argc - 1]);
    const QImage base = ProgramIconImage().convertToFormat(QImage::Format_ARGB32);
    // IconOfSize works out its factors from kBaseSize, so a base of any other size would yield
    // files that do not fit their folders.
    if (base.size() != QSize(kBaseSize, kBaseSize)) {
        std::fprintf(stderr, "kovra-icon: the program's icon is %dx%d, not %dx%d\n", base.width(),
                     base.height(), kBaseSize, kBaseSize);
        return 1;
    }
    if (pixels) return WritePixelTable(base, argv[2]) ? 0 : 1;
    // Status 1 covers both a failed write and a failed check, apart from 2 for wrong usage, so a
    // build script can rely on the result of --check.
    return (check ? Check(base, dataDir) : Write(base, dataDir)) ? 0 : 1;
}
