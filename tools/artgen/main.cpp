// kovra-artgen OUTDIR [NAME...]: writes the built-in pictures into OUTDIR
// (all of them, or only those named).
#include "Art.h"

#include <QGuiApplication>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// One picture: its file name inside OUTDIR, the function that paints it, and whether it is written
// as JPEG or as 24-bit BMP. The flag picks the writer, so it has to agree with the extension.
struct Artwork {
    const char* file;
    std::function<QImage()> paint;
    bool jpeg;
};

const std::vector<Artwork>& Artworks() {
    static const std::vector<Artwork> all = {
        {"main_menu.jpg", PaintMainMenu, true},
        {"scenario.jpg", PaintScenario, true},
        {"controls.jpg", PaintControls, true},
        {"jetpack_craft.bmp", PaintJetpackCraft, false},
        {"kovrajet_craft.bmp", PaintKovrajetCraft, false},
        {"jetpack_cockpit.jpg", PaintJetpackCockpit, true},
        {"kovrajet_cockpit.bmp", PaintKovrajetCockpit, false},
    };
    return all;
}

// A name matches with or without its extension. The added dot keeps prefixes out: "scenario"
// selects scenario.jpg, but "jetpack" selects neither jetpack_craft.bmp nor jetpack_cockpit.jpg.
bool Wanted(const Artwork& art, int argc, char** argv) {
    if (argc <= 2) return true;
    for (int i = 2; i < argc; ++i)
        if (QString(argv[i]) == art.file || QString(art.file).startsWith(QString(argv[i]) + ".")) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kovra-artgen OUTDIR [NAME...]\n");
        return 2;
    }
    // Qt picks its platform while the application object is constructed, so this has to come
    // first; the painting then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        // The first exception ends the run with status 1; pictures already written stay in place.
        for (const Artwork& art : Artworks()) {
            if (!Wanted(art, argc, argv)) continue;
            const QString path = QString(argv[1]) + "/" + art.file;
            const QImage image = art.paint();
            if (art.jpeg)
                WriteBaselineJpeg(image, path, 92);
            else
                WriteBmp24(image, path);
            std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovra-artgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
