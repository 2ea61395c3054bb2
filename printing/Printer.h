#pragma once
// The program's one print object. It chooses the user's default destination
// at the first request that succeeds in doing so and keeps it, with its page
// settings, for the rest of the run; each job is one page.
//
// A print runs on a thread of its own: the window thread only takes the
// window's image and is told the outcome by a queued signal, so no wait for
// the print service ever holds the windows.

#include <QImage>
#include <QObject>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "printing/PrintPageSettings.h"
#include "printing/PrintService.h"
#include "printing/PrintedSize.h"

class TPrinter : public QObject {
    Q_OBJECT

public:
    // Runs on the window thread when a print has ended: with its error, or
    // with none when the page was handed over.
    using TEnded = std::function<void(std::exception_ptr error)>;

    // server: the print service to use; empty for the configured one.
    explicit TPrinter(std::string server = {});
    // Cuts a print under way short: its page has either gone whole or makes
    // no job. Waits for the print's thread only a moment.
    ~TPrinter() override;
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // Prints the image that getFormImage gives (taken here, on the calling
    // thread) on one page, at its size for that density, from the top-left
    // corner of the printable area. Returns at once; raises EPrinter
    // "Printing in progress" while a print is under way.
    void Print(const std::function<QImage()>& getFormImage, PixelDensity pixelsPerInch, TEnded onEnded);
    // A print is under way.
    bool Printing() const { return busy_; }
    // Runs as each stage of the print service's work begins, on the print's
    // thread (for tests). Set while no print is under way.
    void SetStepHandler(std::function<void(TPrintStep)> onStep);

    // The chosen destination and its page, while no print is under way.
    QSize Resolution() const;
    const std::string& PrinterName() const;
    const TPageSettings& PageSettings() const;

signals:
    // From the print's thread as it ends, queued to the window thread; the
    // outcome waits in the shared work, where the print's thread left it.
    void Ended();
    // On the window thread, once a print's end has been told.
    void Idle();

private:
    struct TWork;
    void OnEnded();

    std::shared_ptr<TWork> work_;  // shared with the print's thread, which may outlive us at exit
    std::thread thread_;
    TEnded onEnded_;
    bool busy_ = false;
};

// The program's print object, made at the first call.
TPrinter* Printer();
