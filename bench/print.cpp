// bench_print DPI...: prints every window's image through the program's print
// path (PrintFormImage on the default printer) once at each resolution, and
// prints the bytes that reached the print service: print FORM DPI BYTES, DPI as the
// printer object reports it.
// bench_print --spool ROUNDS: the time from the click on a cockpit window's
// "Print" to the job in the print service's queue (the scheduler has accepted
// it), against Qt's own lossless print path (QPrinter, QPainter with
// LosslessImageRendering, the same window image drawn at the same printed
// size, until QPainter::end() returns with the job accepted), in alternating
// order: spool FORM OURS_NS BASE_NS OURS_END_NS per round, OURS_END_NS to the
// print's end told on the window thread (after the job's first state has been
// read). Each job ends before the next starts.
// Runs under tests/cups/with_cupsd.sh: each resolution gets a file-backed
// queue from the shared colour PDF description whose filter passes the job
// through, so the output file holds exactly the bytes handed over.
#include <cups/cups.h>

#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/FormRegistry.h"
#include "printing/FormPrint.h"
#include "printing/Printer.h"
#include "printing/PrintedSize.h"
#include "bench/BenchProbe.h"
#include "ui/Application.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A default queue whose printer description defaults to `dpi`; returns its output file.
QString MakeDefaultQueue(int dpi) {
    const std::string queue = "kovra_bench_" + std::to_string(dpi);
    const std::string ppdPath = Env("KOVRA_CUPS_DIR") + "/" + queue + ".ppd";
    QFile source(QString::fromStdString(Env("KOVRA_CUPS_PPD")));
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("no printer description in KOVRA_CUPS_PPD");
    QByteArray text = source.readAll();
    text.replace("*DefaultResolution: 600dpi", "*DefaultResolution: " + QByteArray::number(dpi) + "dpi");
    QFile ppd(QString::fromStdString(ppdPath));
    if (!ppd.open(QIODevice::WriteOnly) || ppd.write(text) != text.size())
        throw std::runtime_error("cannot write " + ppdPath);
    ppd.close();
    const std::string output = Env("KOVRA_CUPS_OUT") + "/" + queue + ".pdf";
    Run("lpadmin -p " + queue + " -E -v file://" + output + " -P " + ppdPath);
    Run("lpadmin -d " + queue);
    return QString::fromStdString(output);
}

bool AllJobsEnded() {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    return count == 0;
}

struct Printed {
    int dpi;  // what the printer object used
    qint64 bytes;
};

Printed PrintForm(TForm& form, const QString& output) {
    QFile::remove(output);
    TPrinter printer;
    QEventLoop loop;
    PrintFormImage(
        printer, [&] { return form.GetFormImage(); }, form.PixelsPerInch(),
        [&](std::exception_ptr error) {
            if (error) std::rethrow_exception(error);
            loop.quit();
        });
    loop.exec();
    for (int attempt = 0; attempt < 600 && !AllJobsEnded(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return {printer.Resolution().width(), QFileInfo(output).size()};
}

void WaitForJobs() {
    for (int attempt = 0; attempt < 600 && !AllJobsEnded(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Qt's own way to a lossless page: the image drawn at its printed size on a
// QPrinter of the default printer, kept from one job to the next as our
// print object is.
void PrintThroughQt(QPrinter& printer, const QImage& image, PixelDensity pixelsPerInch) {
    printer.setDocName(QString());
    QPainter painter(&printer);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const QSize dots(printer.resolution(), printer.resolution());
    painter.drawImage(QRect(QPoint(0, 0), PrintedSize(image.size(), dots, pixelsPerInch)), image);
    painter.end();
}

struct Timed {
    long long ns;     // to the job in the queue
    long long endNs;  // to the print's end on the window thread
};

// When the scheduler accepted our job: the print object reads the job's state
// next, and says so as that step begins, on the print's thread.
std::atomic<long long> acceptedAt{0};

Timed TimedRun(const std::function<void()>& run, bool ours) {
    acceptedAt = 0;
    const long long start = bench::MonotonicNs();
    run();
    const long long end = bench::MonotonicNs();
    WaitForJobs();
    if (ours && acceptedAt == 0) throw std::runtime_error("the job was not accepted");
    return {(ours ? acceptedAt.load() : end) - start, end - start};
}

void Spool(int rounds) {
    MakeDefaultQueue(600);
    Printer()->SetStepHandler([](TPrintStep step) {
        if (step == TPrintStep::kReadFate) acceptedAt = bench::MonotonicNs();
    });
    QPrinter qtPrinter(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    for (TForm* form : Application->Forms()) {
        if (form->objectName() != QLatin1String("Form5") && form->objectName() != QLatin1String("Form6"))
            continue;
        TControl* button = form->FindControl("SpeedButton1");
        // As the click's handler does: the window prints itself; the page is handed over once the
        // print object tells its end.
        const auto ours = [&] {
            QEventLoop loop;
            const auto ended = QObject::connect(Printer(), &TPrinter::Idle, &loop, &QEventLoop::quit);
            button->OnClick(button);
            loop.exec();
            QObject::disconnect(ended);
        };
        const auto base = [&] { PrintThroughQt(qtPrinter, form->GetFormImage(), form->PixelsPerInch()); };
        TimedRun(ours, true);  // the print object and Qt's printer make their first choices here
        TimedRun(base, false);
        for (int round = 0; round < rounds; ++round) {
            Timed oursTime{}, baseTime{};
            if (round % 2 == 0) {
                oursTime = TimedRun(ours, true);
                baseTime = TimedRun(base, false);
            } else {
                baseTime = TimedRun(base, false);
                oursTime = TimedRun(ours, true);
            }
            std::printf("spool %s %lld %lld %lld\n", form->objectName().toUtf8().constData(), oursTime.ns,
                        baseTime.ns, oursTime.endNs);
        }
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || Env("KOVRA_CUPS_DIR").empty()) {
        std::fprintf(stderr, "usage: with_cupsd.sh bench_print DPI...\n");
        return 2;
    }
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    try {
        CreateForms();
        if (std::string(argv[1]) == "--spool") {
            Spool(argc > 2 ? std::atoi(argv[2]) : 15);
            return 0;
        }
        for (int i = 1; i < argc; ++i) {
            const int dpi = std::atoi(argv[i]);
            const QString output = MakeDefaultQueue(dpi);
            for (TForm* form : Application->Forms()) {
                const Printed printed = PrintForm(*form, output);
                std::printf("print %s %d %lld\n", form->objectName().toUtf8().constData(), printed.dpi,
                            (long long)printed.bytes);
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_print: %s\n", error.what());
        return 1;
    }
    return 0;
}
