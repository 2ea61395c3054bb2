#pragma once
// The program's one print object. It chooses the system's default printer at
// the first request that succeeds in doing so and keeps that printer and its
// default page settings for the rest of the run; each job is one page.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printing/PrintCanvas.h"
#include "printing/PrintPageSettings.h"
#include "printing/PrintService.h"

class TPrinter {
public:
    // server: the print service to use; empty for the configured one.
    explicit TPrinter(std::string server = {});
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Opens a job: chooses the printer if none is chosen yet and opens the
    // page's drawing surface. Raises EPrinter or EOSError and leaves no job
    // open when it fails.
    void BeginDoc();
    // Closes the job and hands its page to the print service. The job is
    // closed even when handing it over fails.
    void EndDoc();
    bool Printing() const { return printing_; }
    // Runs as each stage of the print service's work begins (for tests).
    void SetStepHandler(std::function<void(TPrintStep)> onStep) {
        service_.SetStepHandler(std::move(onStep));
    }

    // The page's drawing surface; valid between BeginDoc and EndDoc.
    TPrintCanvas& Canvas();
    // Dots per inch across and down, and the printable area in dots.
    QSize Resolution() const { return settings_.dotsPerInch; }
    int PageWidth() const { return settings_.PrintableAreaDots().width(); }
    int PageHeight() const { return settings_.PrintableAreaDots().height(); }

    const std::string& Title() const { return title_; }
    // The chosen printer; empty until one is chosen.
    const std::string& PrinterName() const { return printer_; }
    const TPageSettings& PageSettings() const { return settings_; }

private:
    void ChooseDefaultPrinter();
    void KeepWindowsAnswering();

    TPrintService service_;
    std::optional<std::vector<std::string>> installed_;  // read once per run
    std::string printer_;
    TPageSettings settings_;
    std::string title_;      // the document name: nothing in the program sets one
    bool printing_ = false;  // the job is open
    bool busy_ = false;      // a print is under way, from its first wait to its last
    std::unique_ptr<TPrintCanvas> canvas_;
};

// The program's print object, made at the first call.
TPrinter* Printer();
