#pragma once
// The print service (a CUPS scheduler) on a connection of our own, driven by
// ordinary blocking calls: it runs on the print object's own thread, never on
// the window thread. A wait gives up only after kSilence in which the
// scheduler sent nothing and took nothing; a scheduler that answers, however
// slowly, gets all the time it needs. Cancel, from any thread, ends every
// wait at once.
//
// Failures of the connection itself raise EOSError with the system's error
// number; refusals by the scheduler raise EPrinter with the scheduler's own
// text.
//
// A page is handed over in one Print-Job request. The scheduler makes the job
// only once the whole request has arrived, and the request's last bytes go
// only once the scheduler has taken all the others: a scheduler that stalls
// or dies before that, or a print cancelled before that, makes no job at all,
// so a page reported as failed never prints later.

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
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

// The destination the user prints to, as every CUPS program finds it: a
// queue, the instance chosen of it, and the options the user's lpoptions give
// it (the instance's and its Dest line's) over the scheduler's.
struct TDestination {
    std::string queue;
    std::string instance;
    std::vector<std::pair<std::string, std::string>> options;

    const std::string* Option(const std::string& name) const;
};

class TPrintService {
public:
    static constexpr std::chrono::milliseconds kSilence{10000};

    // server: a socket path or host[:port]; empty for the one libcups is
    // configured with (CUPS_SERVER, client.conf).
    explicit TPrintService(std::string server = {});
    // Leaves an unfinished request as it is: the scheduler makes no job of it.
    ~TPrintService();
    TPrintService(const TPrintService&) = delete;
    TPrintService& operator=(const TPrintService&) = delete;

    // onStep runs as each stage begins, on the service's thread; the tests
    // use it to meet a stage.
    void SetStepHandler(std::function<void(TPrintStep)> onStep) { onStep_ = std::move(onStep); }

    // From any thread: every wait of the service ends now and raises, and
    // every later one at once. The request under way is cut off.
    void Cancel();

    void Connect();
    void Close();
    bool Connected() const { return http_ != nullptr; }

    // Names of the installed printers and classes.
    std::vector<std::string> PrinterNames();
    // The user's default destination (LPDEST, PRINTER, the user's lpoptions,
    // then the scheduler's default); none when there is none or it names a
    // destination that does not exist.
    std::optional<TDestination> DefaultDestination();
    // The page the destination prints on: its printer's default page settings
    // (for a class its first member's, for a queue that forwards to an IPP
    // printer that printer's), with the user's options for the destination
    // over them; none when the service does not know the printer.
    std::optional<TPageSettings> PageSettings(const TDestination& destination);

    // Hands one PDF document to the destination as a job of its own with the
    // given name, with the page settings and the destination's options;
    // returns the job's id. A printer the service no longer knows is
    // "Printer selected is not valid".
    int SubmitPdf(const TDestination& destination, const std::string& jobName, const TPageSettings& page,
                  const QByteArray& pdf);

private:
    static int OnTimeout(http_t* http, void* self);
    void ResolveServer();
    void Step(TPrintStep step);
    void CheckCancelled() const;
    bool Rest(int fd, short events, int milliseconds, short* revents = nullptr);
    int Reach(const std::string& server, int port);
    int ReachLocal(const std::string& path);
    int ReachHost(const std::string& host, int port);
    http_t* Open(const std::string& server, int port);
    int SystemCode(int libraryCode);
    bool Post(ipp_t* request, const std::string& resource);
    ipp_t* Answer();
    ipp_t* Exchange(ipp_t* request, const std::string& resource);
    ipp_t* PrinterAttributes(const std::string& printer);
    ipp_t* RemoteAttributes(const std::string& deviceUri);
    bool Refused() const;
    [[noreturn]] void RaiseConnectionError();
    [[noreturn]] void RaiseJobError();
    [[noreturn]] void RaiseUnconfirmed();
    void RaiseEarlyRefusal();
    void SendBody(const QByteArray& pdf);
    void WaitUntilUnread(int limit);
    void ReadFate(int jobId);

    std::string server_;
    int port_ = 0;
    bool resolved_ = false;
    http_t* http_ = nullptr;
    int status_ = 0;            // the last answer's IPP status
    std::string statusText_;    // and its status message
    bool answered_ = false;     // the last request had an answer of any kind
    bool sendingPage_ = false;  // the request under way is the page's
    std::function<void(TPrintStep)> onStep_;

    std::atomic<bool> cancelled_{false};
    int wake_ = -1;  // an eventfd that Cancel makes readable
    std::mutex socketMutex_;
    int socket_ = -1;  // the connection's socket, for Cancel to cut
};
