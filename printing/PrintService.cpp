#include "printing/PrintService.h"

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

// How often a wait for the service hands control back to us.
constexpr double kPollSeconds = 0.1;
constexpr qsizetype kChunkBytes = 64 * 1024;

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

TPrintService::~TPrintService() { Close(); }

void TPrintService::Arm() { deadline_ = std::chrono::steady_clock::now() + kAnswerTimeout; }

int TPrintService::OnTimeout(http_t*, void* data) {
    auto* self = static_cast<TPrintService*>(data);
    // Nothing may unwind through libcups.
    try {
        if (self->onWait_) {
            self->onWait_();
        }
    } catch (...) {
    }
    return std::chrono::steady_clock::now() < self->deadline_ ? 1 : 0;
}

void TPrintService::Connect() {
    if (http_) {
        return;
    }
    ResolveServer();
    Arm();
    http_ = Cups().httpConnect2(server_.c_str(), port_, nullptr, AF_UNSPEC, Cups().cupsEncryption(), 1,
                                int(kAnswerTimeout.count()), nullptr);
    if (!http_) {
        RaiseSystemError(ConnectErrno());
    }
    Cups().httpSetTimeout(http_, kPollSeconds, &TPrintService::OnTimeout, this);
}

void TPrintService::Close() {
    if (http_) {
        Cups().httpClose(http_);
        http_ = nullptr;
    }
}

// libcups keeps the system's error number of a failed connect to itself, so
// the connect is tried once more by hand to learn it.
int TPrintService::ConnectErrno() const {
    if (server_.front() == '/') {
        sockaddr_un address{};
        address.sun_family = AF_LOCAL;
        if (server_.size() >= sizeof address.sun_path) {
            return ENAMETOOLONG;
        }
        std::memcpy(address.sun_path, server_.c_str(), server_.size() + 1);
        const int fd = socket(AF_LOCAL, SOCK_STREAM, 0);
        if (fd < 0) {
            return errno;
        }
        const int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int code = result == 0 ? 0 : errno;
        close(fd);
        return code;
    }
    http_addrlist_t* addresses =
        Cups().httpAddrGetList(server_.c_str(), AF_UNSPEC, std::to_string(port_).c_str());
    if (!addresses) {
        return 0;
    }
    int fd = -1;
    errno = 0;
    http_addrlist_t* connected =
        Cups().httpAddrConnect2(addresses, &fd, int(kAnswerTimeout.count()), nullptr);
    const int code = connected ? 0 : (errno ? errno : ETIMEDOUT);
    if (connected) {
        close(fd);
    }
    Cups().httpAddrFreeList(addresses);
    return code;
}

void TPrintService::RaiseConnectionError() const {
    const int code = http_ ? Cups().httpError(http_) : 0;
    RaiseSystemError(code ? code : ConnectErrno());
}

void TPrintService::RaiseJobError() const {
    if (const int code = http_ ? Cups().httpError(http_) : 0) {
        RaiseSystemError(code);
    }
    std::string text = TrimMessageEnd(Cups().cupsLastErrorString() ? Cups().cupsLastErrorString() : "");
    throw EPrinter(text.empty() ? Cups().ippErrorString(Cups().cupsLastError()) : text);
}

std::vector<std::string> TPrintService::PrinterNames() {
    Arm();
    ipp_t* request = Cups().ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        Cups().cupsUser());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                        "printer-name");
    TIpp response(Cups().cupsDoRequest(http_, request, "/"));
    if (Cups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        return {};
    }
    if (!response || Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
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
    Arm();
    const char* name = Cups().cupsGetDefault2(http_);
    if (name) {
        std::string queue = name;
        return queue.substr(0, queue.find('/'));  // a user's "printer/instance"
    }
    if (Cups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        return {};
    }
    RaiseConnectionError();
}

std::optional<TPageSettings> TPrintService::PageSettings(const std::string& printer) {
    Arm();
    TIpp response(Cups().cupsDoRequest(
        http_,
        PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer,
                       {"media-default", "media-col-default", "orientation-requested-default",
                        "printer-resolution-default", "copies-default"}),
        "/"));
    if (Cups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        return std::nullopt;
    }
    if (!response || Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        RaiseConnectionError();
    }
    TPageSettings page;
    ReadMedia(response.get(), page);
    ReadOrientation(response.get(), page);
    ReadResolution(response.get(), page);
    page.copies = std::max(1, IntegerIn(response.get(), "copies-default", 1));
    return page;
}

bool TPrintService::PrinterExists(const std::string& printer) {
    Arm();
    TIpp response(Cups().cupsDoRequest(
        http_, PrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer, {"printer-name"}), "/"));
    if (response && Cups().cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        return true;
    }
    if (Cups().httpError(http_) || !response) {
        RaiseConnectionError();
    }
    return false;
}

int TPrintService::SubmitPdf(const std::string& printer, const std::string& jobName,
                             const TPageSettings& page, const QByteArray& pdf) {
    cups_option_t* options = nullptr;
    int optionCount = 0;
    if (!page.media.empty()) {
        optionCount = Cups().cupsAddOption("media", page.media.c_str(), optionCount, &options);
    }
    const QSize dpi = page.dotsPerInch;
    const std::string resolution = dpi.width() == dpi.height() ? std::to_string(dpi.width()) + "dpi"
                                                               : std::to_string(dpi.width()) + "x" +
                                                                     std::to_string(dpi.height()) + "dpi";
    optionCount = Cups().cupsAddOption("printer-resolution", resolution.c_str(), optionCount, &options);

    Arm();
    const int jobId = Cups().cupsCreateJob(http_, printer.c_str(), jobName.c_str(), optionCount, options);
    Cups().cupsFreeOptions(optionCount, options);
    if (jobId <= 0) {
        RaiseJobError();
    }
    try {
        Arm();
        if (Cups().cupsStartDocument(http_, printer.c_str(), jobId, jobName.c_str(), CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE) {
            RaiseJobError();
        }
        for (qsizetype offset = 0; offset < pdf.size(); offset += kChunkBytes) {
            if (onWait_) {
                onWait_();
            }
            Arm();
            const size_t length = size_t(std::min(kChunkBytes, pdf.size() - offset));
            if (Cups().cupsWriteRequestData(http_, pdf.constData() + offset, length) !=
                HTTP_STATUS_CONTINUE) {
                RaiseJobError();
            }
        }
        Arm();
        if (Cups().cupsFinishDocument(http_, printer.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            RaiseJobError();
        }
    } catch (...) {
        // A job left without its document would wait in the queue for nothing.
        const std::exception_ptr failure = std::current_exception();
        if (!Cups().httpError(http_)) {
            Arm();
            Cups().cupsCancelJob2(http_, printer.c_str(), jobId, 0);
        }
        std::rethrow_exception(failure);
    }
    CheckJobState(jobId);
    return jobId;
}

// A job the service has already given up must not pass for printed.
void TPrintService::CheckJobState(int jobId) {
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
    TIpp response(Cups().cupsDoRequest(http_, request, "/"));
    if (!response || Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        RaiseJobError();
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
