#include "printing/PrintService.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "graphics/Exception.h"
#include "printing/CupsLibrary.h"
#include "printing/PrintSystemError.h"

namespace {

constexpr int kSilenceMs = int(TPrintService::kSilence.count());
// The page goes in pieces this large, each once the scheduler has taken all
// but kInFlightBytes of the ones before (as the socket counts them, with its
// own overhead). A local socket counts as writable while a quarter of its
// buffer is in use (52 KiB of 208 KiB by default): so it becomes writable
// just as the scheduler has read enough, which ends the wait, and the piece
// written then finds room, so that no write waits on a full socket.
constexpr qsizetype kChunkBytes = 16 * 1024;
constexpr int kInFlightBytes = 64 * 1024;
// The longest rest between two looks at what the scheduler has taken.
constexpr int kLookMs = 20;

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

const char* const kPageAttributes[] = {
    "media-default",
    "media-col-default",
    "media-col-database",
    "orientation-requested-default",
    "printer-resolution-default",
    "copies-default",
    "member-names",
    "device-uri",
};

ipp_t* AttributesRequest(const std::string& printerUri) {
    ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        Cups().cupsUser());
    Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         int(std::size(kPageAttributes)), nullptr, kPageAttributes);
    return request;
}

int IntegerIn(ipp_t* collection, const char* name, int fallback) {
    ipp_attribute_t* attribute =
        collection ? Cups().ippFindAttribute(collection, name, IPP_TAG_INTEGER) : nullptr;
    return attribute ? Cups().ippGetInteger(attribute, 0) : fallback;
}

const char* StringIn(ipp_t* response, const char* name) {
    ipp_attribute_t* attribute = Cups().ippFindAttribute(response, name, IPP_TAG_ZERO);
    return attribute ? Cups().ippGetString(attribute, 0, nullptr) : nullptr;
}

// IPP gives media in hundredths of a millimetre.
double Points(int hundredthsOfMm) { return hundredthsOfMm * 72.0 / 2540.0; }

struct TMedia {
    int width = 0, length = 0;  // hundredths of a millimetre
    int left = 0, top = 0, right = 0, bottom = 0;
};

TMedia MediaOf(ipp_t* mediaCol) {
    TMedia media;
    ipp_attribute_t* size = Cups().ippFindAttribute(mediaCol, "media-size", IPP_TAG_BEGIN_COLLECTION);
    ipp_t* sizeCol = size ? Cups().ippGetCollection(size, 0) : nullptr;
    media.width = IntegerIn(sizeCol, "x-dimension", 0);
    media.length = IntegerIn(sizeCol, "y-dimension", 0);
    media.left = IntegerIn(mediaCol, "media-left-margin", 0);
    media.top = IntegerIn(mediaCol, "media-top-margin", 0);
    media.right = IntegerIn(mediaCol, "media-right-margin", 0);
    media.bottom = IntegerIn(mediaCol, "media-bottom-margin", 0);
    return media;
}

// A media name as users and printers give it: a PWG name, a legacy name
// ("Letter", "a4") or a PPD page size ("Legal").
pwg_media_t* KnownMedia(const std::string& name) {
    pwg_media_t* known = Cups().pwgMediaForPWG(name.c_str());
    if (!known) known = Cups().pwgMediaForLegacy(name.c_str());
    if (!known) known = Cups().pwgMediaForPPD(name.c_str());
    return known;
}

// The printer's margins for paper of that size: those of the first entry of
// its media database of the same size, or none.
std::optional<TMedia> MediaInDatabase(ipp_t* response, int width, int length) {
    ipp_attribute_t* database =
        Cups().ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION);
    const int count = database ? Cups().ippGetCount(database) : 0;
    for (int i = 0; i < count; ++i) {
        const TMedia media = MediaOf(Cups().ippGetCollection(database, i));
        if (std::abs(media.width - width) <= 100 && std::abs(media.length - length) <= 100) {
            return media;
        }
    }
    return std::nullopt;
}

void SetMedia(TPageSettings& page, const TMedia& media) {
    page.paperPoints = QSizeF(Points(media.width), Points(media.length));
    page.marginsPoints =
        QMarginsF(Points(media.left), Points(media.top), Points(media.right), Points(media.bottom));
}

void ReadMedia(ipp_t* response, TPageSettings& page) {
    if (const char* keyword = StringIn(response, "media-default")) {
        page.media = keyword;
    }
    TMedia media;
    if (ipp_attribute_t* col =
            Cups().ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        media = MediaOf(Cups().ippGetCollection(col, 0));
    }
    if ((media.width <= 0 || media.length <= 0) && !page.media.empty()) {
        if (pwg_media_t* known = KnownMedia(page.media)) {
            media = MediaInDatabase(response, known->width, known->length).value_or(TMedia{});
            media.width = known->width;
            media.length = known->length;
        }
    }
    if (media.width <= 0 || media.length <= 0) {
        media = TMedia{21000, 29700};  // ISO A4 when the printer names no paper at all
    }
    SetMedia(page, media);
}

// The paper the user asked for by name (lpoptions' media or PageSize), with
// the printer's margins for it where it lists that size, else the margins of
// its default paper.
void ApplyMediaOption(ipp_t* response, const std::string& name, TPageSettings& page) {
    pwg_media_t* known = KnownMedia(name.substr(0, name.find(',')));
    if (!known) {
        return;
    }
    TMedia media = MediaInDatabase(response, known->width, known->length).value_or(TMedia{});
    if (!MediaInDatabase(response, known->width, known->length)) {
        const double toHundredths = 2540.0 / 72.0;
        media.left = int(std::lround(page.marginsPoints.left() * toHundredths));
        media.top = int(std::lround(page.marginsPoints.top() * toHundredths));
        media.right = int(std::lround(page.marginsPoints.right() * toHundredths));
        media.bottom = int(std::lround(page.marginsPoints.bottom() * toHundredths));
    }
    media.width = known->width;
    media.length = known->length;
    SetMedia(page, media);
    page.media = known->pwg;
}

void SetLandscape(TPageSettings& page) {
    if (page.landscape) {
        return;
    }
    // Content turned a quarter counter-clockwise: its top is the sheet's left edge.
    const QMarginsF sheet = page.marginsPoints;
    page.paperPoints.transpose();
    page.marginsPoints = QMarginsF(sheet.bottom(), sheet.left(), sheet.top(), sheet.right());
    page.landscape = true;
}

void ReadOrientation(ipp_t* response, TPageSettings& page) {
    ipp_attribute_t* orientation =
        Cups().ippFindAttribute(response, "orientation-requested-default", IPP_TAG_ENUM);
    const int value = orientation ? Cups().ippGetInteger(orientation, 0) : IPP_ORIENT_PORTRAIT;
    if (value == IPP_ORIENT_LANDSCAPE || value == IPP_ORIENT_REVERSE_LANDSCAPE) {
        SetLandscape(page);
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

// "600dpi" or "600x300dpi", as lp takes a resolution.
void ApplyResolutionOption(const std::string& value, TPageSettings& page) {
    int across = 0, down = 0;
    char units[8] = {};
    const int read = std::sscanf(value.c_str(), "%dx%d%7s", &across, &down, units);
    if (read < 3) {
        down = 0;
        if (std::sscanf(value.c_str(), "%d%7s", &across, units) != 2) return;
        down = across;
    }
    if (across > 0 && down > 0 && std::strcmp(units, "dpi") == 0) {
        page.dotsPerInch = QSize(across, down);
    }
}

// The user's options that decide the page's layout; the others (sides,
// colour, quality) go with the job as they are.
void ApplyUserOptions(ipp_t* response, const TDestination& destination, TPageSettings& page) {
    if (const std::string* media = destination.Option("media")) {
        ApplyMediaOption(response, *media, page);
    } else if (const std::string* size = destination.Option("PageSize")) {
        ApplyMediaOption(response, *size, page);
    }
    const std::string* orientation = destination.Option("orientation-requested");
    if (destination.Option("landscape") || (orientation && (*orientation == "4" || *orientation == "5"))) {
        SetLandscape(page);
    }
    if (const std::string* resolution = destination.Option("printer-resolution")) {
        ApplyResolutionOption(*resolution, page);
    } else if (const std::string* resolution = destination.Option("Resolution")) {
        ApplyResolutionOption(*resolution, page);
    }
}

// Bytes written to the socket that the other end has not read yet.
int Unread(int fd) {
    int queued = 0;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

// An answer's body as the IPP reader asks for it, piece by piece: libcups's
// reader takes a short read for the body's end, and a scheduler that writes
// an answer's head and its body apart would pass for one that answered
// nothing. Each read waits for as long as the scheduler keeps sending.
ssize_t ReadAnswerPiece(void* http, ipp_uchar_t* buffer, size_t length) {
    size_t taken = 0;
    while (taken < length) {
        const ssize_t bytes = Cups().httpRead2(static_cast<http_t*>(http),
                                               reinterpret_cast<char*>(buffer) + taken, length - taken);
        if (bytes <= 0) {
            break;  // the body's end, the silence bound, or a broken connection
        }
        taken += size_t(bytes);
    }
    return taken > 0 ? ssize_t(taken) : -1;
}

// The destination's options as lp sends them, then the page's own media and
// resolution, which the page was laid out for.
void AddJobOptions(ipp_t* request, const TDestination& destination, const TPageSettings& page) {
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : destination.options) {
        count = Cups().cupsAddOption(name.c_str(), value.c_str(), count, &options);
    }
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

// An HTTP status line with an error that the scheduler sent before the
// request was over (a page too large, a spool disk full), read without
// taking it: "413 Request Entity Too Large". An answer that is not HTTP at
// all is EINVAL, as libcups reports it when it reads one.
std::optional<std::string> EarlyRefusal(int fd) {
    char head[256];
    const ssize_t length = recv(fd, head, sizeof head - 1, MSG_PEEK | MSG_DONTWAIT);
    if (length <= 0) {
        return std::nullopt;
    }
    head[length] = '\0';
    if (std::strncmp(head, "HTTP/", size_t(std::min<ssize_t>(length, 5))) != 0) {
        RaiseSystemError(EINVAL);
    }
    int code = 0;
    int reasonAt = 0;
    if (std::sscanf(head, "HTTP/%*d.%*d %d %n", &code, &reasonAt) < 1 || code < 400 || reasonAt <= 0) {
        return std::nullopt;
    }
    std::string reason(head + reasonAt);
    reason.resize(std::min(reason.find('\r'), reason.find('\n')));
    return std::to_string(code) + " " + reason;
}

// How a refusal by HTTP status is told.
std::string RefusalText(bool ofThePage, const std::string& statusAndReason) {
    return std::string("The print service refused ") + (ofThePage ? "the page: " : "the request: ") +
           statusAndReason;
}

}  // namespace

const std::string* TDestination::Option(const std::string& name) const {
    for (const auto& [key, value] : options) {
        if (key == name) return &value;
    }
    return nullptr;
}

TPrintService::TPrintService(std::string server)
    : server_(std::move(server)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TPrintService::~TPrintService() {
    Close();
    if (wake_ >= 0) {
        close(wake_);
    }
}

void TPrintService::Cancel() {
    cancelled_ = true;
    if (wake_ >= 0) {
        (void)!eventfd_write(wake_, 1);
    }
    std::lock_guard lock(socketMutex_);
    if (socket_ >= 0) {
        shutdown(socket_, SHUT_RDWR);  // wakes a libcups call that waits on it
    }
}

void TPrintService::CheckCancelled() const {
    if (cancelled_) {
        throw EPrinter("Printing was cancelled");
    }
}

// Waits up to `milliseconds` for `events` on fd (none: only the time);
// raises when the print is cancelled meanwhile. True when fd is ready.
bool TPrintService::Rest(int fd, short events, int milliseconds, short* revents) {
    pollfd watch[2] = {{wake_, POLLIN, 0}, {fd, events, 0}};
    const int ready = poll(watch, fd >= 0 ? 2 : 1, milliseconds);
    CheckCancelled();
    if (revents) {
        *revents = watch[1].revents;
    }
    return ready > 0 && fd >= 0 && watch[1].revents != 0;
}

// Resolved at the first connect, so that the library is opened only to print.
void TPrintService::ResolveServer() {
    if (resolved_) {
        return;
    }
    port_ = Cups().ippPort();
    if (server_.empty()) {
        server_ = Cups().cupsServer();
    }
    if (server_.front() != '/') {
        const auto colon = server_.rfind(':');
        if (colon != std::string::npos && server_.find(']', colon) == std::string::npos &&
            (server_.front() == '[' || server_.find(':') == colon)) {
            port_ = std::atoi(server_.c_str() + colon + 1);
            server_.resize(colon);
        }
    }
    resolved_ = true;
}

void TPrintService::Step(TPrintStep step) {
    CheckCancelled();
    if (onStep_) {
        onStep_(step);
    }
}

int TPrintService::OnTimeout(http_t*, void*) {
    return 0;  // a whole bound of silence has passed: give up
}

// A connect of our own: it tells whether the service can be reached at all,
// with the system's error number when it cannot (which libcups keeps to
// itself).
int TPrintService::Reach(const std::string& server, int port) {
    return server.front() == '/' ? ReachLocal(server) : ReachHost(server, port);
}

int TPrintService::ReachLocal(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_LOCAL;
    if (path.size() >= sizeof address.sun_path) {
        return ENAMETOOLONG;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_LOCAL, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    int code = 0;
    // A scheduler whose queue of new connections is full answers EAGAIN: it
    // takes no one, and the bound runs.
    const auto deadline = std::chrono::steady_clock::now() + kSilence;
    while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        code = errno;
        if (code != EAGAIN && code != EINTR) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            code = ETIMEDOUT;
            break;
        }
        try {
            Rest(-1, 0, kLookMs);
        } catch (...) {
            close(fd);
            throw;
        }
        code = 0;
    }
    close(fd);
    return code;
}

int TPrintService::ReachHost(const std::string& host, int port) {
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);  // [::1] as lpstat takes it
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        return EHOSTUNREACH;  // a name that is not known
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, &freeaddrinfo);
    int code = EHOSTUNREACH;
    for (addrinfo* address = found; address && code; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (fd < 0) {
            code = errno;
            continue;
        }
        code = connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
        if (code == EINPROGRESS || code == EINTR) {
            try {
                if (Rest(fd, POLLOUT, kSilenceMs)) {
                    socklen_t length = sizeof code;
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length);
                } else {
                    code = ETIMEDOUT;
                }
            } catch (...) {
                close(fd);
                throw;
            }
        }
        close(fd);
    }
    return code;
}

void TPrintService::Connect() {
    if (http_) {
        return;
    }
    ResolveServer();
    Step(TPrintStep::kConnect);
    if (const int code = Reach(server_, port_)) {
        RaiseSystemError(code);
    }
    http_ = Open(server_, port_);
}

// Reachable a moment ago, so this connect does not wait. Every wait on the
// connection lasts as long as the scheduler is silent, up to the bound.
http_t* TPrintService::Open(const std::string& server, int port) {
    const http_encryption_t encryption = Cups().cupsEncryption();
    http_t* http =
        Cups().httpConnect2(server.c_str(), port, nullptr, AF_UNSPEC, encryption, 1, kSilenceMs, nullptr);
    if (!http) {
        const int code = Reach(server, port);
        RaiseSystemError(code ? code : ECONNREFUSED);
    }
    Cups().httpSetTimeout(http, kSilenceMs / 1000.0, &TPrintService::OnTimeout, this);
    std::lock_guard lock(socketMutex_);
    socket_ = Cups().httpGetFd(http);
    if (cancelled_) {
        shutdown(socket_, SHUT_RDWR);
    }
    return http;
}

void TPrintService::Close() {
    if (http_) {
        {
            std::lock_guard lock(socketMutex_);
            socket_ = -1;
        }
        Cups().httpClose(http_);
        http_ = nullptr;
    }
}

// The system's error number as a player can be told it. A wait given up
// after the bound is a time-out, whatever the library made of it; a
// connection that the other end dropped is a reset; "host is down" is
// libcups's word for a reconnect that failed, whose real cause the connect
// of our own learns.
int TPrintService::SystemCode(int libraryCode) {
    CheckCancelled();
    if (libraryCode == EAGAIN || libraryCode == EWOULDBLOCK) {
        return ETIMEDOUT;
    }
    if (libraryCode == EPIPE) {
        return ECONNRESET;
    }
    if (libraryCode == EHOSTDOWN || libraryCode == 0) {
        const int reached = Reach(server_, port_);
        return reached ? reached : libraryCode;
    }
    return libraryCode;
}

// A request of our own making, so that the page's body can be sent in
// pieces; libcups's own request functions hold the body until the scheduler
// has answered "100 Continue" or a second has passed.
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
        RaiseEarlyRefusal();
        return nullptr;
    }
    http_status_t status;
    do {
        status = Cups().httpUpdate(http_);
    } while (status == HTTP_STATUS_CONTINUE);
    CheckCancelled();
    answered_ = status != HTTP_STATUS_ERROR;
    if (status != HTTP_STATUS_OK) {
        status_ = status == HTTP_STATUS_NOT_FOUND ? IPP_STATUS_ERROR_NOT_FOUND
                                                  : IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
        if (status != HTTP_STATUS_ERROR) {
            statusText_ =
                RefusalText(sendingPage_, std::to_string(int(status)) + " " + Cups().httpStatus(status));
            Cups().httpFlush(http_);
        }
        return nullptr;
    }
    TIpp response(Cups().ippNew());
    if (Cups().ippReadIO(http_, &ReadAnswerPiece, 1, nullptr, response.get()) != IPP_STATE_DATA) {
        CheckCancelled();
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
    if (!Post(request, resource)) {
        RaiseEarlyRefusal();
        return nullptr;
    }
    return Answer();
}

bool TPrintService::Refused() const { return status_ > IPP_STATUS_OK_EVENTS_COMPLETE; }

void TPrintService::RaiseConnectionError() {
    if (answered_ && !statusText_.empty() && status_ != IPP_STATUS_ERROR_NOT_FOUND) {
        throw EPrinter(TrimMessageEnd(statusText_));  // the scheduler's own refusal
    }
    const int code = http_ ? Cups().httpError(http_) : 0;
    RaiseSystemError(SystemCode(code));
}

void TPrintService::RaiseJobError() {
    if (answered_ && status_ == IPP_STATUS_ERROR_NOT_FOUND) {
        throw EPrinter("Printer selected is not valid");
    }
    if (answered_ && !statusText_.empty()) {
        throw EPrinter(TrimMessageEnd(statusText_));
    }
    if (const int code = http_ ? Cups().httpError(http_) : 0) {
        RaiseSystemError(SystemCode(code));
    }
    if (status_ == IPP_STATUS_ERROR_NOT_FOUND) {
        throw EPrinter("Printer selected is not valid");
    }
    throw EPrinter(Cups().ippErrorString(ipp_status_t(status_)));
}

// The scheduler had the whole page but gave no answer: the page may well be
// a job by now, and nothing can be cancelled without the job's number.
void TPrintService::RaiseUnconfirmed() {
    const int code = http_ ? Cups().httpError(http_) : 0;
    const int system = code == EAGAIN || code == EWOULDBLOCK || code == 0 ? ETIMEDOUT
                       : code == EPIPE                                    ? ECONNRESET
                                                                          : code;
    Close();
    throw EOSError(SystemErrorMessage(system) + "\nThe page may still print");
}

// A scheduler that refuses a request before it is over answers at once and
// closes: the refusal, not the broken connection, is what happened.
void TPrintService::RaiseEarlyRefusal() {
    if (!http_) {
        return;
    }
    if (const std::optional<std::string> refusal = EarlyRefusal(Cups().httpGetFd(http_))) {
        throw EPrinter(RefusalText(sendingPage_, *refusal));
    }
}

std::vector<std::string> TPrintService::PrinterNames() {
    Step(TPrintStep::kChoosePrinter);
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

std::optional<TDestination> TPrintService::DefaultDestination() {
    Step(TPrintStep::kChoosePrinter);
    cups_dest_t* dest = Cups().cupsGetNamedDest(http_, nullptr, nullptr);
    CheckCancelled();
    if (!dest) {
        // A connection that still works means the answer was "none" (no
        // default, or a default that names no destination).
        if (Cups().httpError(http_) || Cups().cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
            RaiseSystemError(SystemCode(Cups().httpError(http_)));
        }
        return std::nullopt;
    }
    TDestination destination{dest->name ? dest->name : "", dest->instance ? dest->instance : "", {}};
    for (int i = 0; i < dest->num_options; ++i) {
        destination.options.emplace_back(dest->options[i].name, dest->options[i].value);
    }
    Cups().cupsFreeDests(1, dest);
    return destination;
}

ipp_t* TPrintService::PrinterAttributes(const std::string& printer) {
    TIpp response(Exchange(AttributesRequest(PrinterUri(printer)), "/"));
    if (status_ == IPP_STATUS_ERROR_NOT_FOUND) {
        return nullptr;
    }
    if (!response || Refused()) {
        RaiseConnectionError();
    }
    return response.release();
}

// The attributes of the IPP printer a queue forwards to, asked on a
// connection of its own; null when it cannot be asked (the queue's own
// attributes then stand).
ipp_t* TPrintService::RemoteAttributes(const std::string& deviceUri) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (Cups().httpSeparateURI(HTTP_URI_CODING_ALL, deviceUri.c_str(), scheme, sizeof scheme, user,
                               sizeof user, host, sizeof host, &port, resource,
                               sizeof resource) < HTTP_URI_STATUS_OK ||
        (std::strcmp(scheme, "ipp") != 0 && std::strcmp(scheme, "ipps") != 0)) {
        return nullptr;
    }
    if (Reach(host, port) != 0) {
        return nullptr;
    }
    http_t* own = http_;
    struct TRestore {
        TPrintService& service;
        http_t* own;
        ~TRestore() {
            service.Close();
            service.http_ = own;
            std::lock_guard lock(service.socketMutex_);
            service.socket_ = own ? Cups().httpGetFd(own) : -1;
        }
    } restore{*this, own};
    try {
        http_ = Open(host, port);
    } catch (const EOSError&) {
        http_ = nullptr;
        return nullptr;
    }
    TIpp response(Exchange(AttributesRequest(deviceUri), resource));
    CheckCancelled();
    return response && !Refused() ? response.release() : nullptr;
}

std::optional<TPageSettings> TPrintService::PageSettings(const TDestination& destination) {
    Step(TPrintStep::kChoosePrinter);
    TIpp response(PrinterAttributes(destination.queue));
    if (!response) {
        return std::nullopt;
    }
    // A class prints on its members: the page is its first member's.
    if (ipp_attribute_t* members = Cups().ippFindAttribute(response.get(), "member-names", IPP_TAG_NAME)) {
        if (const char* first = Cups().ippGetString(members, 0, nullptr)) {
            if (TIpp member{PrinterAttributes(first)}) {
                response = std::move(member);
            }
        }
    }
    // A queue without paper of its own that forwards to an IPP printer
    // prints on that printer's.
    const char* deviceUri = StringIn(response.get(), "device-uri");
    if (deviceUri && !Cups().ippFindAttribute(response.get(), "media-col-default", IPP_TAG_ZERO)) {
        if (TIpp remote{RemoteAttributes(deviceUri)}) {
            response = std::move(remote);
        }
    }
    TPageSettings page;
    ReadMedia(response.get(), page);
    ReadOrientation(response.get(), page);
    ReadResolution(response.get(), page);
    page.copies = std::max(1, IntegerIn(response.get(), "copies-default", 1));
    ApplyUserOptions(response.get(), destination, page);
    return page;
}

int TPrintService::SubmitPdf(const TDestination& destination, const std::string& jobName,
                             const TPageSettings& page, const QByteArray& pdf) {
    ipp_t* request = Cups().ippNewRequest(IPP_OP_PRINT_JOB);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        PrinterUri(destination.queue).c_str());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        Cups().cupsUser());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                        CUPS_FORMAT_PDF);
    AddJobOptions(request, destination, page);
    const std::string resource = "/printers/" + destination.queue;
    struct TSendingPage {
        bool& flag;
        ~TSendingPage() { flag = false; }
    } sending{sendingPage_ = true};

    const bool posted = Post(request, resource);
    Cups().ippDelete(request);
    if (!posted) {
        RaiseEarlyRefusal();
        RaiseJobError();
    }
    try {
        SendBody(pdf);
        WaitUntilUnread(0);
    } catch (...) {
        // The request is left unfinished: the scheduler makes no job of it.
        Close();
        throw;
    }

    Step(TPrintStep::kConfirmPage);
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
        WaitUntilUnread(kInFlightBytes);
        const size_t length = size_t(std::min(kChunkBytes, pdf.size() - offset));
        if (Cups().httpWrite2(http_, pdf.constData() + offset, length) < 0 ||
            Cups().httpFlushWrite(http_) < 0) {
            RaiseEarlyRefusal();
            RaiseSystemError(SystemCode(Cups().httpError(http_)));
        }
        if (offset == 0) {
            Step(TPrintStep::kSendPage);
        }
    }
}

// Waits until the scheduler has taken all but `limit` bytes of what was
// written; gives up when it takes nothing for the bound. With room to spare
// (a limit above zero) the socket's becoming writable ends the wait; where
// that does not tell (a socket writable with more than the limit unread, or
// a wait for everything to be taken), the look comes soon after each read,
// and further apart while the scheduler reads nothing.
void TPrintService::WaitUntilUnread(int limit) {
    const int fd = Cups().httpGetFd(http_);
    auto lastTaken = std::chrono::steady_clock::now();
    bool writableTells = limit > 0;
    int restMs = 1;
    for (int unread = Unread(fd); unread > limit;) {
        short revents = 0;
        Rest(fd, short(POLLIN | POLLRDHUP | (writableTells ? POLLOUT : 0)), writableTells ? kLookMs : restMs,
             &revents);
        restMs = std::min(restMs * 2, kLookMs);
        if (revents & (POLLIN | POLLERR | POLLHUP | POLLRDHUP)) {
            RaiseEarlyRefusal();
            if (revents & POLLIN) {
                return;  // an early answer, read as the request's answer
            }
            RaiseSystemError(ECONNRESET);
        }
        const int now = Unread(fd);
        if (now < unread) {
            lastTaken = std::chrono::steady_clock::now();
            restMs = 1;
        } else if (std::chrono::steady_clock::now() - lastTaken >= kSilence) {
            RaiseSystemError(ETIMEDOUT);
        }
        if ((revents & POLLOUT) && now > limit) {
            writableTells = false;
        }
        unread = now;
    }
}

// A job the service has already given up must not pass for printed. A job
// whose state cannot be read has been accepted, and is not reported failed.
void TPrintService::ReadFate(int jobId) {
    Step(TPrintStep::kReadFate);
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
    TIpp response;
    try {
        response.reset(Exchange(request, "/"));
    } catch (const EOSError&) {
    }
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
