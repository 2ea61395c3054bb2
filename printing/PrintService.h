#pragma once
// The print service (a CUPS scheduler) on a connection of our own. No wait
// for it blocks the program: every wait hands control to the wait handler
// (which keeps the windows answering) many times a second, and gives up after
// kAnswerTimeout without progress.
//
// Failures of the connection itself raise EOSError with the system's error
// number; refusals by the scheduler raise EPrinter with the scheduler's own
// text.
//
// A page is handed over in one Print-Job request. The scheduler makes the job
// only once the whole request has arrived, and the request's last bytes go
// only once the scheduler has taken all the others: a scheduler that stalls
// or dies before that makes no job at all, so a page reported as failed
// never prints later.

#include <QByteArray>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printing/PrintPageSettings.h"

typedef struct _http_s http_t;
typedef struct _ipp_s ipp_t;

// The stages of the service's work, in the order a first print meets them.
enum class TPrintStep {
    kConnect,        // reaching the scheduler
    kChoosePrinter,  // the printer list, the default printer, its page settings
    kSendPage,       // the page's bytes are under way (its first part has gone)
    kConfirmPage,    // the page has been taken whole; its acceptance is awaited
    kReadFate,       // the accepted job's first state is read
};

class TPrintService {
public:
    static constexpr std::chrono::milliseconds kAnswerTimeout{10000};

    // server: a socket path or host[:port]; empty for the one libcups is
    // configured with (CUPS_SERVER, client.conf).
    explicit TPrintService(std::string server = {});
    // Leaves an unfinished request as it is: ending the program drops the
    // connection, and the scheduler then makes no job of it.
    ~TPrintService();
    TPrintService(const TPrintService&) = delete;
    TPrintService& operator=(const TPrintService&) = delete;

    // onWait runs repeatedly while the service is waited for or fed data.
    void SetWaitHandler(std::function<void()> onWait) { onWait_ = std::move(onWait); }
    // onStep runs as each stage begins; the tests use it to meet a stage.
    void SetStepHandler(std::function<void(TPrintStep)> onStep) { onStep_ = std::move(onStep); }

    void Connect();
    void Close();
    bool Connected() const { return http_ != nullptr; }

    // Names of the installed printers and classes.
    std::vector<std::string> PrinterNames();
    // The user's default destination as every CUPS program finds it (LPDEST,
    // PRINTER, the user's lpoptions, then the scheduler's default); empty
    // when there is none or it names a destination that does not exist.
    std::string DefaultPrinter();
    // The printer's default page settings; none when the service does not
    // know the printer.
    std::optional<TPageSettings> PageSettings(const std::string& printer);

    // Hands one PDF document to the printer as a job of its own with the
    // given name, with the stored page settings; returns the job's id. A
    // printer the service no longer knows is "Printer selected is not valid".
    int SubmitPdf(const std::string& printer, const std::string& jobName, const TPageSettings& page,
                  const QByteArray& pdf);

private:
    static int OnTimeout(http_t* http, void* self);
    void ResolveServer();
    void Arm();
    bool Expired() const;
    void Step(TPrintStep step);
    void RunWaitHandler();
    void Pause();
    int Reach();
    void Open();
    int ReachLocal();
    int ReachHost();
    int SystemCode(int libraryCode);
    bool Post(ipp_t* request, const std::string& resource);
    ipp_t* Answer();
    ipp_t* Exchange(ipp_t* request, const std::string& resource);
    bool Refused() const;
    [[noreturn]] void RaiseConnectionError();
    [[noreturn]] void RaiseJobError();
    [[noreturn]] void RaiseUnconfirmed();
    void SendBody(const QByteArray& pdf);
    void WaitUntilTaken();
    void ReadFate(int jobId);

    std::string server_;
    int port_ = 0;
    bool resolved_ = false;
    http_t* http_ = nullptr;
    int status_ = 0;             // the last answer's IPP status
    std::string statusText_;     // and its status message
    bool answered_ = false;      // the last request had an answer of any kind
    bool handlingWait_ = false;  // the program may end from inside the handler
    std::function<void()> onWait_;
    std::function<void(TPrintStep)> onStep_;
    std::chrono::steady_clock::time_point deadline_;
};
