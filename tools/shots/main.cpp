// Renders the six windows through the program's own paint path, each built
// from its description exactly as at start-up, into PNG files.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

#include "app/FormRegistry.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    // An option is never taken for a folder name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: kovra-shots OUTDIR\n");
        return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) ? 0 : 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    int one = 1;
    TApplication application(one, argv);
    try {
        CreateForms();
        int n = 1;
        for (TForm* form : Application->Forms()) {
            const QString path = QStringLiteral("%1/form%2.png").arg(outDir).arg(n++);
            if (!form->GetFormImage().save(path))
                throw std::runtime_error("cannot write " + path.toStdString());
            std::printf("%s\n", qPrintable(path));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kovra-shots: %s\n", error.what());
        return 1;
    }
    return 0;
}
