#include "graphics/Graphics.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QResource>
#include <cstdlib>

#include <fontconfig/fontconfig.h>

#include "graphics/Resources.h"

namespace {

// The classic desktop scheme: the look is that of unthemed controls, so the
// scheme colours are fixed rather than taken from whatever style is active.
QColor SchemeColor(TColor color) {
    switch (color) {
        case clWindowText:
            return QColor(0, 0, 0);
        case clWindow:
            return QColor(255, 255, 255);
        case clBtnFace:
            return QColor(212, 208, 200);
        case clBtnHighlight:
            return QColor(255, 255, 255);
        case clBtnShadow:
            return QColor(128, 128, 128);
        default:
            return QColor(0, 0, 0);
    }
}

}  // namespace

QColor ToQColor(TColor color) {
    if (color & kSchemeColor) return SchemeColor(color);
    return QColor((color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
}

QString SubstituteFamily(std::string_view name) {
    // Measured: DejaVu Sans Condensed comes nearest the stored label widths of
    // the interface face; Liberation Sans is metric-compatible with Arial.
    if (name == "Arial") return QStringLiteral("Liberation Sans");
    return QStringLiteral("DejaVu Sans Condensed");
}

QFont ToQFont(const TFontDesc& desc) {
    LoadBuiltInFonts();
    QFont font(SubstituteFamily(desc.Name));
    font.setPixelSize(std::abs(desc.Height));
    font.setBold((desc.Style & fsBold) != 0);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferQuality));
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    return font;
}

void UseOnlyBuiltInFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    // An empty font configuration made current before Qt's first use of one: the system's (some
    // fifty files of XML and the cache of every installed face; measured, 10 ms before the first
    // window with text showed) is never read, and the faces Qt knows are the program's own. Their
    // hinting and smoothing are what each font asks for.
    FcConfig* config = FcConfigCreate();
    if (config) {
        FcConfigSetCurrent(config);  // holds a reference of its own
        FcConfigDestroy(config);
    }
    // Message boxes write in the interface face, at the desktop's size.
    QFont boxes = QGuiApplication::font();
    boxes.setFamilies({SubstituteFamily("MS Sans Serif")});
    QGuiApplication::setFont(boxes);
}

void LoadBuiltInFonts() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    UseOnlyBuiltInFonts();
    InitBuiltInResources();
    for (const char* file : {":/fonts/DejaVuSansCondensed.ttf", ":/fonts/DejaVuSansCondensed-Bold.ttf",
                             ":/fonts/LiberationSans-Regular.ttf", ":/fonts/LiberationSans-Bold.ttf"}) {
        // Read in place from the program's own image: by file name Qt would copy
        // every face to the heap, 2 MiB in all.
        const QResource face(QString::fromLatin1(file));
        if (face.isValid() && face.compressionAlgorithm() == QResource::NoCompression)
            QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char*>(face.data()), qsizetype(face.size())));
        else
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
}
