#include "printing/Printer.h"

#include <QString>
#include <chrono>
#include <new>
#include <utility>

#include "graphics/Exception.h"
#include "printing/PrintCanvas.h"
#include "printing/PrintPdfWriter.h"

namespace {

// Quit waits this long for a print cut short to end; the page under way is
// no job either way.
constexpr std::chrono::milliseconds kEndWait{700};

bool SameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The image as the page takes it: 32-bit RGB, whatever the screen's format
// (the window's own image is that already).
QImage DeviceIndependent(const QImage& image) {
    if (image.isNull()) {
        throw EOutOfMemory();
    }
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) {
        throw EOutOfMemory();
    }
    return rgb;
}

}  // namespace

// What the print's thread works on: the service and the run's choice.
struct TPrinter::TWork {
    explicit TWork(std::string server) : service(std::move(server)) {}

    void ChooseDefaultPrinter();
    void PrintPage(const QImage& image, std::exception_ptr imageError, PixelDensity pixelsPerInch);

    TPrintService service;
    std::optional<std::vector<std::string>> installed;  // read once per run
    std::optional<TDestination> destination;            // chosen once per run
    TPageSettings settings;
    std::string title;  // the document name: nothing in the program sets one

    std::mutex mutex;  // guards owner, finished and error
    std::condition_variable finishedChanged;
    TPrinter* owner = nullptr;  // to be told the outcome; none once it is gone
    bool finished = true;
    std::exception_ptr error;  // the last print's, none when it printed
};

void TPrinter::TWork::ChooseDefaultPrinter() {
    if (!installed) {
        installed = service.PrinterNames();
    }
    std::optional<TDestination> chosen = service.DefaultDestination();
    const std::string* listed = nullptr;
    for (const std::string& name : *installed) {
        if (chosen && SameName(name, chosen->queue)) {
            listed = &name;
            break;
        }
    }
    if (!listed) {
        throw EPrinter("There is no default printer currently selected");
    }
    chosen->queue = *listed;
    std::optional<TPageSettings> page = service.PageSettings(*chosen);
    if (!page) {
        throw EPrinter("Printer selected is not valid");
    }
    settings = *page;
    destination = std::move(chosen);
}

// Opens the job (the printer chosen once), draws the image, closes the job
// and hands the page over. A failure after the job opened still hands over
// the page (empty then); the first failure is the one reported.
void TPrinter::TWork::PrintPage(const QImage& image, std::exception_ptr imageError,
                                PixelDensity pixelsPerInch) {
    struct TCloser {
        TPrintService& service;
        ~TCloser() { service.Close(); }
    } closer{service};
    service.Connect();
    // A printer chosen at an earlier print is not asked after here: the page
    // handed to it tells whether it is still there.
    if (!destination) {
        ChooseDefaultPrinter();
    }
    QByteArray document;
    try {
        TPrintCanvas canvas(settings.dotsPerInch, settings.PrintableAreaDots());
        if (!imageError) {
            try {
                const QImage rgb = DeviceIndependent(image);
                canvas.StretchDraw(
                    QRect(QPoint(0, 0), PrintedSize(rgb.size(), settings.dotsPerInch, pixelsPerInch)), rgb);
            } catch (const std::bad_alloc&) {
                imageError = std::make_exception_ptr(EOutOfMemory());
            } catch (...) {
                imageError = std::current_exception();
            }
            if (imageError) {
                canvas.TakeImages();
            }
        }
        document = WritePdfPage(settings, canvas.TakeImages());
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    try {
        service.SubmitPdf(*destination, title, settings, document);
    } catch (...) {
        if (!imageError) throw;
    }
    if (imageError) {
        std::rethrow_exception(imageError);
    }
}

TPrinter::TPrinter(std::string server) : work_(std::make_shared<TWork>(std::move(server))) {
    work_->owner = this;
    connect(this, &TPrinter::Ended, this, &TPrinter::OnEnded, Qt::QueuedConnection);
}

TPrinter::~TPrinter() {
    {
        std::lock_guard lock(work_->mutex);
        work_->owner = nullptr;
    }
    if (!thread_.joinable()) {
        return;
    }
    work_->service.Cancel();
    std::unique_lock lock(work_->mutex);
    if (work_->finishedChanged.wait_for(lock, kEndWait, [this] { return work_->finished; })) {
        lock.unlock();
        thread_.join();
    } else {
        // Stuck in a call nothing cuts short (a name lookup): it keeps what
        // it works on and ends with the process.
        lock.unlock();
        thread_.detach();
    }
}

void TPrinter::SetStepHandler(std::function<void(TPrintStep)> onStep) {
    work_->service.SetStepHandler(std::move(onStep));
}

QSize TPrinter::Resolution() const { return work_->settings.dotsPerInch; }

const std::string& TPrinter::PrinterName() const {
    static const std::string none;
    return work_->destination ? work_->destination->queue : none;
}

const TPageSettings& TPrinter::PageSettings() const { return work_->settings; }

void TPrinter::Print(const std::function<QImage()>& getFormImage, PixelDensity pixelsPerInch,
                     TEnded onEnded) {
    if (busy_) {
        throw EPrinter("Printing in progress");
    }
    busy_ = true;
    // The window draws itself here, on its own thread; a print asked for from
    // inside that finds this one under way.
    QImage image;
    std::exception_ptr imageError;
    try {
        image = getFormImage();
    } catch (const std::bad_alloc&) {
        imageError = std::make_exception_ptr(EOutOfMemory());
    } catch (...) {
        imageError = std::current_exception();
    }
    onEnded_ = std::move(onEnded);
    work_->finished = false;
    try {
        thread_ = std::thread([work = work_, image = std::move(image), imageError, pixelsPerInch] {
            std::exception_ptr error;
            try {
                work->PrintPage(image, imageError, pixelsPerInch);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(work->mutex);
            work->finished = true;
            work->error = error;
            work->finishedChanged.notify_all();
            if (work->owner) {
                emit work->owner->Ended();  // queued to the window thread
            }
        });
    } catch (const std::system_error&) {
        work_->finished = true;
        busy_ = false;
        onEnded_ = nullptr;
        throw EOutOfMemory();
    }
}

void TPrinter::OnEnded() {
    thread_.join();
    std::exception_ptr error;
    {
        std::lock_guard lock(work_->mutex);
        error = std::exchange(work_->error, nullptr);
    }
    busy_ = false;
    TEnded onEnded = std::move(onEnded_);
    onEnded_ = nullptr;
    if (onEnded) {
        onEnded(error);
    }
    emit Idle();
}

TPrinter* Printer() {
    static TPrinter printer;
    return &printer;
}
