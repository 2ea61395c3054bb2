#include "printing/Printer.h"

#include <QCoreApplication>
#include <QString>

#include "graphics/Exception.h"
#include "printing/PrintPdfWriter.h"

namespace {

bool SameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

TPrinter::TPrinter(std::string server) : service_(std::move(server)) {
    service_.SetWaitHandler([this] { KeepWindowsAnswering(); });
}

// Nothing is printed from here: a job still open at the end of the program
// is one whose page is being handed over when the program is ended (its X
// server gone), and that page either has gone whole or is dropped with the
// connection. No other job may come of it.
TPrinter::~TPrinter() = default;

// Pending window messages are handled at every wait for the print service,
// from connecting to reading the job's fate, so windows repaint and follow
// the pointer; a print asked for meanwhile finds this one under way and
// fails at once.
void TPrinter::KeepWindowsAnswering() {
    if (busy_ && QCoreApplication::instance()) {
        QCoreApplication::processEvents();
    }
}

void TPrinter::ChooseDefaultPrinter() {
    if (!installed_) {
        installed_ = service_.PrinterNames();
    }
    const std::string defaultName = service_.DefaultPrinter();
    const std::string* chosen = nullptr;
    for (const std::string& name : *installed_) {
        if (!defaultName.empty() && SameName(name, defaultName)) {
            chosen = &name;
            break;
        }
    }
    if (!chosen) {
        throw EPrinter("There is no default printer currently selected");
    }
    std::optional<TPageSettings> settings = service_.PageSettings(*chosen);
    if (!settings) {
        throw EPrinter("Printer selected is not valid");
    }
    settings_ = *settings;
    printer_ = *chosen;
}

void TPrinter::BeginDoc() {
    if (busy_) {
        throw EPrinter("Printing in progress");
    }
    busy_ = true;
    try {
        service_.Connect();
        // A printer chosen at an earlier print is not asked after here: the
        // page handed to it tells whether it is still there ("Printer
        // selected is not valid" when it is not), one request fewer to wait on.
        if (printer_.empty()) {
            ChooseDefaultPrinter();
        }
    } catch (...) {
        service_.Close();
        busy_ = false;
        throw;
    }
    canvas_ = std::make_unique<TPrintCanvas>(settings_.dotsPerInch, settings_.PrintableAreaDots(),
                                             [this] { KeepWindowsAnswering(); });
    printing_ = true;
}

void TPrinter::EndDoc() {
    if (!printing_) {
        return;
    }
    struct TJobCloser {
        TPrinter& printer;
        ~TJobCloser() {
            printer.canvas_.reset();
            printer.service_.Close();
            printer.printing_ = false;
            printer.busy_ = false;
        }
    } closer{*this};

    QByteArray document = WritePdfPage(settings_, canvas_->TakeImages());
    service_.SubmitPdf(printer_, title_, settings_, document);
}

TPrintCanvas& TPrinter::Canvas() {
    if (!canvas_) {
        throw EPrinter("Printing not in progress");
    }
    return *canvas_;
}

TPrinter* Printer() {
    static TPrinter printer;
    return &printer;
}
