#pragma once
// The print service (a CUPS scheduler) on a connection of our own, so that a
// scheduler that does not answer costs seconds, not minutes: every wait for
// it gives up after kAnswerTimeout without progress.
//
// Failures of the connection itself raise EOSError with the system's error
// number; refusals by the scheduler while a job is handed over raise EPrinter
// with the scheduler's own text.

#include <QByteArray>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printing/PrintPageSettings.h"

typedef struct _http_s http_t;

class TPrintService {
public:
    static constexpr std::chrono::milliseconds kAnswerTimeout{10000};

    // server: a socket path or host[:port]; empty for the one libcups is
    // configured with (CUPS_SERVER, client.conf).
    explicit TPrintService(std::string server = {});
    ~TPrintService();
    TPrintService(const TPrintService&) = delete;
    TPrintService& operator=(const TPrintService&) = delete;

    // onWait runs repeatedly while the service is waited for or fed data.
    void SetWaitHandler(std::function<void()> onWait) { onWait_ = std::move(onWait); }

    void Connect();
    void Close();
    bool Connected() const { return http_ != nullptr; }

    // Names of the installed printers and classes.
    std::vector<std::string> PrinterNames();
    // The default destination's queue name; empty when there is none.
    std::string DefaultPrinter();
    // The printer's default page settings; none when the service does not
    // know the printer.
    std::optional<TPageSettings> PageSettings(const std::string& printer);
    bool PrinterExists(const std::string& printer);

    // Hands one PDF document to the printer as a job of its own with the
    // given name, with the stored page settings; returns the job's id.
    int SubmitPdf(const std::string& printer, const std::string& jobName, const TPageSettings& page,
                  const QByteArray& pdf);

private:
    static int OnTimeout(http_t* http, void* self);
    void ResolveServer();
    void Arm();
    int ConnectErrno() const;
    [[noreturn]] void RaiseConnectionError() const;
    [[noreturn]] void RaiseJobError() const;
    void CheckJobState(int jobId);

    std::string server_;
    int port_ = 0;
    bool resolved_ = false;
    http_t* http_ = nullptr;
    std::function<void()> onWait_;
    std::chrono::steady_clock::time_point deadline_;
};
