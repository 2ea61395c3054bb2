#pragma once
// Helpers shared by the printing tests: an application object for message
// processing, shell commands, synthetic window images and reading images
// back out of PDF documents with poppler's tools.

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "graphics/Exception.h"
#include "printing/FormPrint.h"
#include "printing/Printer.h"

namespace print_test {

// The address of a local socket at path, for the relays and listeners the print cases put in front of a
// scheduler.
inline sockaddr_un LocalAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_LOCAL;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

// How a print of the window image the getter gives ended, waited for in an
// event loop of its own: its error, or none when it was printed. A print
// refused at once ("Printing in progress") ends the same way.
inline std::exception_ptr PrintEnding(TPrinter& printer, const std::function<QImage()>& getFormImage) {
    std::optional<std::exception_ptr> ended;
    QEventLoop loop;
    try {
        PrintFormImage(printer, getFormImage, 96, [&](std::exception_ptr error) {
            ended = error;
            loop.quit();
        });
    } catch (...) {
        return std::current_exception();
    }
    if (!ended) {
        loop.exec();
    }
    return *ended;
}

// The message an error box shows for that ending, or "printed".
inline std::string EndingText(std::exception_ptr error) {
    if (!error) {
        return "printed";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

// What a print ends with: "printed", or the message its error box shows.
inline std::string PrintOutcome(TPrinter& printer, const std::function<QImage()>& getFormImage) {
    return EndingText(PrintEnding(printer, getFormImage));
}
inline std::string PrintOutcome(TPrinter& printer, const QImage& image) {
    return PrintOutcome(printer, [image] { return image; });
}

// Waits in an event loop until the program's own print object has ended the
// print under way, if any: its end has then been reported.
inline void AwaitProgramPrint() {
    if (!Printer()->Printing()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(Printer(), &TPrinter::Idle, &loop, &QEventLoop::quit);
    loop.exec();
}

inline void EnsureApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "kovra_unit_tests";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// True with a private scheduler of tests/cups/with_cupsd.sh in this process's
// environment: the tests that add and remove queues must never reach the
// system's own scheduler.
inline bool PrivateSchedulerRuns() {
    const std::string dir = Env("KOVRA_CUPS_DIR");
    return !dir.empty() && Env("CUPS_SERVER").rfind(dir, 0) == 0;
}

enum class TTestPrintService {
    kScheduler,   // tests/cups/with_cupsd.sh: a private scheduler with the file-backed queue kovra_pdf
    kDriverless,  // tests/cups/with_ippeveprinter.sh: that and a real driverless printer, KOVRA_EVE_QUEUE
};

// Points this process at a private print service of the kind asked for: the
// one it runs under, else one it starts the first time a case asks for it and
// keeps until it ends (PrivateScheduler.cpp). Fails when the service cannot
// be started.
::testing::AssertionResult UsePrintService(TTestPrintService kind = TTestPrintService::kScheduler);

struct TCommandResult {
    int status;
    std::string output;
};

inline TCommandResult Shell(const std::string& command) {
    TCommandResult result{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, count);
    }
    result.status = pclose(pipe);
    return result;
}

inline std::string Quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

// A window-sized picture with what a lossy or resampling path would spoil:
// pure red, one-pixel checkers, single-step gradients and a lone dot.
inline QImage SyntheticFormImage(int width = 1024, int height = 753) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (x < 200 && y < 200) {
                line[x] = qRgb(255, 0, 0);
            } else if (y < 400) {
                line[x] = ((x + y) & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            } else {
                line[x] = qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255);
            }
        }
    }
    image.setPixel(width - 1, height - 1, qRgb(0, 255, 0));
    return image;
}

// The synthetic picture with a band of noise that no compression packs: its
// page is about 300 KB, as large as a cockpit window's, so that it is sent in
// many pieces and a fault can meet it under way.
inline QImage BulkyFormImage(int width = 1024, int height = 753) {
    QImage image = SyntheticFormImage(width, height);
    quint32 state = 2463534242u;
    for (int y = 400; y < std::min(height, 500); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;  // xorshift32
            state ^= state >> 17;
            state ^= state << 5;
            line[x] = 0xff000000u | (state & 0xffffffu);
        }
    }
    return image;
}

// Number of differing pixels between two images of equal size, or -1.
inline long DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    long count = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            count += (left.pixel(x, y) & 0xffffff) != (right.pixel(x, y) & 0xffffff);
        }
    }
    return count;
}

// The images stored in a PDF file, extracted without conversion.
inline std::vector<QImage> ExtractImages(const QString& pdfPath) {
    QTemporaryDir dir;
    Shell("pdfimages -png " + Quoted(pdfPath) + " " + Quoted(dir.filePath("img")));
    std::vector<QImage> images;
    for (const QString& name : QDir(dir.path()).entryList({"img-*.png"}, QDir::Files, QDir::Name)) {
        images.push_back(QImage(dir.filePath(name)));
    }
    return images;
}

inline std::string PdfInfo(const QString& pdfPath) { return Shell("pdfinfo " + Quoted(pdfPath)).output; }

// The page rendered at 72 pixels per inch: one pixel per point.
inline QImage RenderPage(const QString& pdfPath) {
    QTemporaryDir dir;
    Shell("pdftoppm -r 72 -png -singlefile " + Quoted(pdfPath) + " " + Quoted(dir.filePath("page")));
    return QImage(dir.filePath("page.png"));
}

inline bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

}  // namespace print_test
