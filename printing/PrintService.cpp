#include "printing/PrintService.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "graphics/Exception.h"
#include "printing/CupsLibrary.h"
#include "printing/PrintSystemError.h"

namespace {

// How often a wait for the service hands control back to us: often enough
// that a window raised meanwhile is repainted without a visible delay.
constexpr int kPollMs = 20;
constexpr double kPollSeconds = kPollMs / 1000.0;
constexpr qsizetype kChunkBytes = 64 * 1024;
// A wait handler that runs this long has opened a box of its own (a second
// print's error report); that time is not the service's to answer in.
constexpr std::chrono::milliseconds kHeldByBox{500};

struct TIppDeleter {
    void operator()(ipp_t* ipp) const { Cups().ippDelete(ipp); }
};
using TIpp = std::unique_ptr<ipp_t, TIppDeleter>;

std::string PrinterUri(const std::string& printer) {
    char uri[HTTP_MAX_URI];
    Cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                            Cups().ippPort(), "/printers/%s", printer.c_str());
    return uri;
}

ipp_t* PrinterRequest(ipp_op_t operation, const std::string& printer,
                      const std::vector<const char*>& attributes) {
    ipp_t* request = Cups().ippNewRequest(operation);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        PrinterUri(printer).c_str());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        Cups().cupsUser());
    Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         int(attributes.size()), nullptr, attributes.data());
    return request;
}

int IntegerIn(ipp_t* collection, const char* name, int fallback) {
    ipp_attribute_t* attribute =
        collection ? Cups().ippFindAttribute(collection, name, IPP_TAG_INTEGER) : nullptr;
    return attribute ? Cups().ippGetInteger(attribute, 0) : fallback;
}

// IPP gives media in hundredths of a millimetre.
double Points(int hundredthsOfMm) { return hundredthsOfMm * 72.0 / 2540.0; }

void ReadMedia(ipp_t* response, TPageSettings& page) {
    if (ipp_attribute_t* media = Cups().ippFindAttribute(response, "media-default", IPP_TAG_ZERO)) {
        if (const char* keyword = Cups().ippGetString(media, 0, nullptr)) {
            page.media = keyword;
        }
    }
    int width = 0;
    int length = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (ipp_attribute_t* col =
            Cups().ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t* mediaCol = Cups().ippGetCollection(col, 0);
        ipp_attribute_t* size = Cups().ippFindAttribute(mediaCol, "media-size", IPP_TAG_BEGIN_COLLECTION);
        ipp_t* sizeCol = size ? Cups().ippGetCollection(size, 0) : nullptr;
        width = IntegerIn(sizeCol, "x-dimension", 0);
        length = IntegerIn(sizeCol, "y-dimension", 0);
        left = IntegerIn(mediaCol, "media-left-margin", 0);
        top = IntegerIn(mediaCol, "media-top-margin", 0);
        right = IntegerIn(mediaCol, "media-right-margin", 0);
        bottom = IntegerIn(mediaCol, "media-bottom-margin", 0);
    }
    if ((width <= 0 || length <= 0) && !page.media.empty()) {
        if (pwg_media_t* known = Cups().pwgMediaForPWG(page.media.c_str())) {
            width = known->width;
            length = known->length;
        } else if ((known = Cups().pwgMediaForLegacy(page.media.c_str()))) {
            width = known->width;
            length = known->length;
        }
    }
    if (width <= 0 || length <= 0) {
        width = 21000;  // ISO A4 when the printer names no paper at all
        length = 29700;
    }
    page.paperPoints = QSizeF(Points(width), Points(length));
    page.marginsPoints = QMarginsF(Points(left), Points(top), Points(right), Points(bottom));
}

void ReadOrientation(ipp_t* response, TPageSettings& page) {
    ipp_attribute_t* orientation =
        Cups().ippFindAttribute(response, "orientation-requested-default", IPP_TAG_ENUM);
    const int value = orientation ? Cups().ippGetInteger(orientation, 0) : IPP_ORIENT_PORTRAIT;
    page.landscape = value == IPP_ORIENT_LANDSCAPE || value == IPP_ORIENT_REVERSE_LANDSCAPE;
    if (page.landscape) {
        // Content turned a quarter counter-clockwise: its top is the sheet's left edge.
        const QMarginsF sheet = page.marginsPoints;
        page.paperPoints.transpose();
        page.marginsPoints = QMarginsF(sheet.bottom(), sheet.left(), sheet.top(), sheet.right());
    }
}

void ReadResolution(ipp_t* response, TPageSettings& page) {
    ipp_attribute_t* resolution =
        Cups().ippFindAttribute(response, "printer-resolution-default", IPP_TAG_RESOLUTION);
    if (!resolution) {
        return;
    }
    int down = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int across = Cups().ippGetResolution(resolution, 0, &down, &units);
    if (units == IPP_RES_PER_CM) {
        across = int(across * 2.54 + 0.5);
        down = int(down * 2.54 + 0.5);
    }
    if (across > 0 && down > 0) {
        page.dotsPerInch = QSize(across, down);
    }
}

// Bytes written to the socket that the other end has not read yet.
int Unread(int fd) {
    int queued = 0;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

// An answer's body as the IPP reader asks for it, piece by piece. libcups's own
// reader waits for each piece only as long as the connection's time-out, our
// 20 ms turn of the event loop, and then gives up with no error on the
// connection: a busy scheduler, which writes an answer's head and its body
// apart, would pass for one that answered nothing. Here each wait runs the
// wait handler and lasts until the step's bound (httpRead2 calls OnTimeout).
ssize_t ReadAnswerPiece(void* http, ipp_uchar_t* buffer, size_t length) {
    size_t taken = 0;
    while (taken < length) {
        const ssize_t bytes = Cups().httpRead2(static_cast<http_t*>(http),
                                               reinterpret_cast<char*>(buffer) + taken, length - taken);
        if (bytes <= 0) {
            break;  // the body's end, the bound, or a broken connection
        }
        taken += size_t(bytes);
    }
    return taken > 0 ? ssize_t(taken) : -1;
}

void AddJobOptions(ipp_t* request, const TPageSettings& page) {
    cups_option_t* options = nullptr;
    int count = 0;
    if (!page.media.empty()) {
        count = Cups().cupsAddOption("media", page.media.c_str(), count, &options);
    }
    const QSize dpi = page.dotsPerInch;
    const std::string resolution = dpi.width() == dpi.height() ? std::to_string(dpi.width()) + "dpi"
                                                               : std::to_string(dpi.width()) + "x" +
                                                                     std::to_string(dpi.height()) + "dpi";
    count = Cups().cupsAddOption("printer-resolution", resolution.c_str(), count, &options);
    Cups().cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    Cups().cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    Cups().cupsFreeOptions(count, options);
}

}  // namespace

TPrintService::TPrintService(std::string server) : server_(std::move(server)) {}

// Resolved at the first connect, so that the library is opened only to print.
void TPrintService::ResolveServer() {
    if (resolved_) {
        return;
    }
    port_ = Cups().ippPort();
    if (server_.empty()) {
        server_ = Cups().cupsServer();
    } else if (server_.front() != '/') {
        const auto colon = server_.rfind(':');
        if (colon != std::string::npos && server_.find(']', colon) == std::string::npos) {
            port_ = std::atoi(server_.c_str() + colon + 1);
            server_.resize(colon);
        }
    }
    resolved_ = true;
}

TPrintService::~TPrintService() {
    // At the end of the program, a request cut short in the middle is left to
    // the operating system: closing it here would finish nothing, and a
    // library call from an exit path could meet the library mid-call.
    if (!handlingWait_) {
        Close();
    }
}

void TPrintService::Arm() { deadline_ = std::chrono::steady_clock::now() + kAnswerTimeout; }

bool TPrintService::Expired() const { return std::chrono::steady_clock::now() >= deadline_; }

void TPrintService::Step(TPrintStep step) {
    if (onStep_) {
        onStep_(step);
    }
}

void TPrintService::RunWaitHandler() {
    if (!onWait_) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    // Nothing may unwind through libcups.
    handlingWait_ = true;
    try {
        onWait_();
    } catch (...) {
    }
    handlingWait_ = false;
    const auto spent = std::chrono::steady_clock::now() - start;
    if (spent >= kHeldByBox) {
        deadline_ += spent;
    }
}

// One short rest between two looks at the service, with the windows answered.
void TPrintService::Pause() {
    RunWaitHandler();
    poll(nullptr, 0, kPollMs);
}

int TPrintService::OnTimeout(http_t*, void* data) {
    auto* self = static_cast<TPrintService*>(data);
    self->RunWaitHandler();
    return self->Expired() ? 0 : 1;
}

// A connect of our own, made without blocking: it tells whether the service
// can be reached at all, with the system's error number when it cannot (which
// libcups keeps to itself), and the windows answer while it waits.
int TPrintService::Reach() { return server_.front() == '/' ? ReachLocal() : ReachHost(); }

int TPrintService::ReachLocal() {
    sockaddr_un address{};
    address.sun_family = AF_LOCAL;
    if (server_.size() >= sizeof address.sun_path) {
        return ENAMETOOLONG;
    }
    std::memcpy(address.sun_path, server_.c_str(), server_.size() + 1);
    const int fd = socket(AF_LOCAL, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    int code = 0;
    // A scheduler whose queue of new connections is full answers EAGAIN.
    while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        code = errno;
        if (code != EAGAIN && code != EINTR) {
            break;
        }
        if (Expired()) {
            code = ETIMEDOUT;
            break;
        }
        Pause();
        code = 0;
    }
    close(fd);
    return code;
}

int TPrintService::ReachHost() {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(server_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0 || !found) {
        return EHOSTUNREACH;
    }
    int code = EHOSTUNREACH;
    for (addrinfo* address = found; address && code; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (fd < 0) {
            code = errno;
            continue;
        }
        code = connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
        while (code == EINPROGRESS || code == EINTR) {
            pollfd watch{fd, POLLOUT, 0};
            RunWaitHandler();
            if (poll(&watch, 1, kPollMs) > 0) {
                socklen_t length = sizeof code;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length);
            } else if (Expired()) {
                code = ETIMEDOUT;
            }
        }
        close(fd);
    }
    freeaddrinfo(found);
    return code;
}

void TPrintService::Connect() {
    if (http_) {
        return;
    }
    ResolveServer();
    Step(TPrintStep::kConnect);
    Arm();
    if (const int code = Reach()) {
        RaiseSystemError(code);
    }
    Open();
}

// Reachable a moment ago, so this connect does not wait.
void TPrintService::Open() {
    http_ = Cups().httpConnect2(server_.c_str(), port_, nullptr, AF_UNSPEC, Cups().cupsEncryption(), 1,
                                int(kAnswerTimeout.count()), nullptr);
    if (!http_) {
        RaiseSystemError(Reach());
    }
    Cups().httpSetTimeout(http_, kPollSeconds, &TPrintService::OnTimeout, this);
}

void TPrintService::Close() {
    if (http_) {
        Cups().httpClose(http_);
        http_ = nullptr;
    }
}

// The system's error number as a player can be told it. A wait given up
// after the time bound is a time-out, whatever the library made of it; a
// connection that the other end dropped is a reset; "host is down" is
// libcups's word for a reconnect that failed, whose real cause the connect
// of our own learns.
int TPrintService::SystemCode(int libraryCode) {
    if (libraryCode == EAGAIN || libraryCode == EWOULDBLOCK || Expired()) {
        return ETIMEDOUT;
    }
    if (libraryCode == EPIPE) {
        return ECONNRESET;
    }
    if (libraryCode == EHOSTDOWN || libraryCode == 0) {
        Arm();
        const int reached = Reach();
        return reached ? reached : libraryCode;
    }
    return libraryCode;
}

// A request of our own making: libcups's request functions wait a second for
// the scheduler's "100 Continue" with nothing answering the windows, which a
// stalled scheduler turns into a frozen second. The body is sent in chunks.
bool TPrintService::Post(ipp_t* request, const std::string& resource) {
    status_ = IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    statusText_.clear();
    answered_ = false;
    Cups().httpClearFields(http_);
    Cups().httpSetField(http_, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    Cups().httpSetLength(http_, 0);
    if (Cups().httpPost(http_, resource.c_str()) != 0) {
        return false;
    }
    Cups().ippSetState(request, IPP_STATE_IDLE);
    for (ipp_state_t state; (state = Cups().ippWrite(http_, request)) != IPP_STATE_DATA;) {
        if (state == IPP_STATE_ERROR) {
            return false;
        }
    }
    return true;
}

// Ends the request and reads the scheduler's answer; null when none came.
ipp_t* TPrintService::Answer() {
    if (Cups().httpWrite2(http_, "", 0) < 0) {
        return nullptr;
    }
    http_status_t status;
    do {
        status = Cups().httpUpdate(http_);
    } while (status == HTTP_STATUS_CONTINUE);
    answered_ = status != HTTP_STATUS_ERROR;
    if (status != HTTP_STATUS_OK) {
        status_ = status == HTTP_STATUS_NOT_FOUND ? IPP_STATUS_ERROR_NOT_FOUND
                                                  : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        statusText_ = status == HTTP_STATUS_ERROR ? "" : Cups().httpStatus(status);
        if (status != HTTP_STATUS_ERROR) {
            Cups().httpFlush(http_);
        }
        return nullptr;
    }
    TIpp response(Cups().ippNew());
    if (Cups().ippReadIO(http_, &ReadAnswerPiece, 1, nullptr, response.get()) != IPP_STATE_DATA) {
        answered_ = false;  // a head without its whole body tells nothing
        return nullptr;
    }
    status_ = Cups().ippGetStatusCode(response.get());
    ipp_attribute_t* message = Cups().ippFindAttribute(response.get(), "status-message", IPP_TAG_TEXT);
    statusText_ = message ? Cups().ippGetString(message, 0, nullptr) : "";
    return response.release();
}

ipp_t* TPrintService::Exchange(ipp_t* request, const std::string& resource) {
    TIpp owned(request);
    return Post(request, resource) ? Answer() : nullptr;
}

bool TPrintService::Refused() const { return status_ > IPP_STATUS_OK_EVENTS_COMPLETE; }

void TPrintService::RaiseConnectionError() {
    const int code = http_ ? Cups().httpError(http_) : 0;
    RaiseSystemError(SystemCode(code));
}

void TPrintService::RaiseJobError() {
    if (const int code = http_ ? Cups().httpError(http_) : 0) {
        RaiseSystemError(SystemCode(code));
    }
    if (status_ == IPP_STATUS_ERROR_NOT_FOUND) {
        throw EPrinter("Printer selected is not valid");
    }
    const std::string text = TrimMessageEnd(statusText_);
    throw EPrinter(text.empty() ? Cups().ippErrorString(ipp_status_t(status_)) : text);
}

// The scheduler had the whole page but gave no answer: the page may well be
// a job by now, and nothing can be cancelled without the job's number.
void TPrintService::RaiseUnconfirmed() {
    const int code = http_ ? Cups().httpError(http_) : 0;
    const int system = code == EAGAIN || code == EWOULDBLOCK || code == 0 || Expired() ? ETIMEDOUT
                       : code == EPIPE                                                 ? ECONNRESET
                                                                                       : code;
    Close();
    throw EOSError(SystemErrorMessage(system) + "\nThe page may still print");
}

std::vector<std::string> TPrintService::PrinterNames() {
    Step(TPrintStep::kChoosePrinter);
    Arm();
    ipp_t* request = Cups().ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        Cups().cupsUser());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                        "printer-name");
    TIpp response(Exchange(request, "/"));
    if (status_ == IPP_STATUS_ERROR_NOT_FOUND) {
        return {};
    }
    if (!response || Refused()) {
        RaiseConnectionError();
    }
    std::vector<std::string> names;
    for (ipp_attribute_t* attribute = Cups().ippFirstAttribute(response.get()); attribute;
         attribute = Cups().ippNextAttribute(response.get())) {
        if (Cups().ippGetValueTag(attribute) == IPP_TAG_NAME &&
            std::strcmp(Cups().ippGetName(attribute), "printer-name") == 0) {
            names.emplace_back(Cups().ippGetString(attribute, 0, nullptr));
        }
    }
    return names;
}

std::string TPrintService::DefaultPrinter() {
    Step(TPrintStep::kChoosePrinter);
    Arm();
    for (;;) {
        cups_dest_t* dest = Cups().cupsGetNamedDest(http_, nullptr, nullptr);
        if (dest) {
            std::string queue = dest->name ? dest->name : "";
            Cups().cupsFreeDests(1, dest);
            return queue;  // the queue itself, whatever instance of it the user chose
        }
        // A connection that still works means the answer was "none" (no
        // default, or a default that names no destination).
        if (!Cups().httpError(http_) && Cups().cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
            return {};
        }
        // libcups's reader gives up on an answer whose body is not there
        // within our 20 ms turn, as a busy scheduler's often is not, and may
        // leave the connection in the middle of it. The question changes
        // nothing, so it is asked again on a fresh connection within the bound.
        if (Expired()) {
            RaiseConnectionError();
        }
        Pause();
        Close();
        if (const int code = Reach()) {
            RaiseSystemError(code);
        }
        Open();
    }
}

std::optional<TPageSettings> TPrintService::PageSettings(const std::string& printer) {
    Step(TPrintStep::kChoosePrinter);
    Arm();
    TIpp response(
        Exchange(PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer,
                                {"media-default", "media-col-default", "orientation-requested-default",
                                 "printer-resolution-default", "copies-default"}),
                 "/"));
    if (status_ == IPP_STATUS_ERROR_NOT_FOUND) {
        return std::nullopt;
    }
    if (!response || Refused()) {
        RaiseConnectionError();
    }
    TPageSettings page;
    ReadMedia(response.get(), page);
    ReadOrientation(response.get(), page);
    ReadResolution(response.get(), page);
    page.copies = std::max(1, IntegerIn(response.get(), "copies-default", 1));
    return page;
}

int TPrintService::SubmitPdf(const std::string& printer, const std::string& jobName,
                             const TPageSettings& page, const QByteArray& pdf) {
    ipp_t* request = Cups().ippNewRequest(IPP_OP_PRINT_JOB);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        PrinterUri(printer).c_str());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        Cups().cupsUser());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                        CUPS_FORMAT_PDF);
    AddJobOptions(request, page);
    const std::string resource = "/printers/" + printer;

    Arm();
    const bool posted = Post(request, resource);
    Cups().ippDelete(request);
    if (!posted) {
        RaiseJobError();
    }
    try {
        SendBody(pdf);
        WaitUntilTaken();
    } catch (...) {
        // The request is left unfinished: the scheduler makes no job of it.
        Close();
        throw;
    }

    Step(TPrintStep::kConfirmPage);
    Arm();
    TIpp response(Answer());
    if (!response && !answered_) {
        RaiseUnconfirmed();
    }
    if (!response || Refused()) {
        RaiseJobError();
    }
    ipp_attribute_t* id = Cups().ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    const int jobId = id ? Cups().ippGetInteger(id, 0) : 0;
    if (jobId > 0) {
        ReadFate(jobId);
    }
    return jobId;
}

void TPrintService::SendBody(const QByteArray& pdf) {
    for (qsizetype offset = 0; offset < pdf.size(); offset += kChunkBytes) {
        RunWaitHandler();
        Arm();
        const size_t length = size_t(std::min(kChunkBytes, pdf.size() - offset));
        if (Cups().httpWrite2(http_, pdf.constData() + offset, length) < 0) {
            RaiseSystemError(SystemCode(Cups().httpError(http_)));
        }
        if (offset == 0) {
            Step(TPrintStep::kSendPage);
        }
    }
    if (Cups().httpFlushWrite(http_) < 0) {
        RaiseSystemError(SystemCode(Cups().httpError(http_)));
    }
}

// Holds the request's end back until the scheduler has read everything
// before it; it gives up when the scheduler takes nothing for the time bound.
void TPrintService::WaitUntilTaken() {
    const int fd = Cups().httpGetFd(http_);
    Arm();
    // Nothing wakes the wait when the scheduler reads: the look comes soon after each read, and
    // further apart while the scheduler reads nothing, up to the event loop's turn.
    int restMs = 1;
    for (int unread = Unread(fd); unread > 0;) {
        pollfd watch{fd, POLLIN | POLLRDHUP, 0};
        RunWaitHandler();
        poll(&watch, 1, restMs);
        restMs = std::min(restMs * 2, kPollMs);
        if (watch.revents & (POLLERR | POLLHUP | POLLRDHUP)) {
            RaiseSystemError(ECONNRESET);
        }
        if (watch.revents & POLLIN) {
            return;  // an early answer, read as the request's answer
        }
        const int now = Unread(fd);
        if (now < unread) {
            Arm();
            restMs = 1;
        } else if (Expired()) {
            RaiseSystemError(ETIMEDOUT);
        }
        unread = now;
    }
}

// A job the service has already given up must not pass for printed. A job
// whose state cannot be read has been accepted, and is not reported failed.
void TPrintService::ReadFate(int jobId) {
    Step(TPrintStep::kReadFate);
    Arm();
    ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    Cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                            Cups().ippPort(), "/jobs/%d", jobId);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        Cups().cupsUser());
    const char* wanted[] = {"job-state", "job-state-message", "job-state-reasons"};
    Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                         wanted);
    TIpp response(Exchange(request, "/"));
    if (!response || Refused()) {
        Close();
        return;
    }
    ipp_attribute_t* state = Cups().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    if (!state || Cups().ippGetInteger(state, 0) < IPP_JSTATE_CANCELED ||
        Cups().ippGetInteger(state, 0) == IPP_JSTATE_COMPLETED) {
        return;
    }
    std::string text;
    if (ipp_attribute_t* message =
            Cups().ippFindAttribute(response.get(), "job-state-message", IPP_TAG_TEXT)) {
        text = TrimMessageEnd(Cups().ippGetString(message, 0, nullptr));
    }
    if (text.empty()) {
        ipp_attribute_t* reasons =
            Cups().ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD);
        text = reasons ? Cups().ippGetString(reasons, 0, nullptr)
                       : Cups().ippEnumString("job-state", Cups().ippGetInteger(state, 0));
    }
    throw EPrinter(text);
}
