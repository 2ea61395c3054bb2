// bench_print_floor ROUNDS NAME=BYTES...: the floor of the click to the job
// in the queue. For each NAME, a PDF of BYTES (one page, its content made
// beforehand) is handed to the default queue with libcups in one Print-Job
// request, until the scheduler has answered that it has accepted the job. What remains is the hand-over of
// the page's bytes alone, without drawing or packing it. Prints "floor NAME
// NS" per round; each job ends before the next starts, and the first of each
// is left out. Runs under tests/cups/with_cupsd.sh, after bench_print has made
// its default queue.
#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <iterator>
#include <utility>
#include <vector>

namespace {

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A one-page PDF of about `bytes` whose content stream is blank lines: a page
// as large as the program's, with the cross-reference table a reader wants.
std::string BlankPdf(std::size_t bytes) {
    const std::size_t body = bytes > 600 ? bytes - 600 : 0;
    std::string blank(body, ' ');
    for (std::size_t at = 79; at < blank.size(); at += 80) blank[at] = '\n';
    const std::string objects[] = {
        "<</Type /Catalog /Pages 2 0 R>>",
        "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R>>",
        "<</Length " + std::to_string(body) + ">>\nstream\n" + blank + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<</Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void WaitUntilNoJobs() {
    for (;;) {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(count, jobs);
        if (count <= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Nanoseconds from the start of one Print-Job request (the page's bytes as
// its document, as the program sends its page) to the scheduler's answer that
// it has accepted the job.
long long HandOver(const std::string& queue, const std::string& pdf) {
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.c_str());
    const std::string resource = "/printers/" + queue;
    const long long start = NowNs();
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "kovra floor");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
    http_status_t status =
        cupsSendRequest(CUPS_HTTP_DEFAULT, request, resource.c_str(), ippLength(request) + pdf.size());
    if (status == HTTP_STATUS_CONTINUE)
        status = cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size());
    ipp_t* response =
        status == HTTP_STATUS_CONTINUE ? cupsGetResponse(CUPS_HTTP_DEFAULT, resource.c_str()) : nullptr;
    const long long ns = NowNs() - start;
    const bool accepted = response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(response);
    ippDelete(request);
    if (!accepted)
        throw std::runtime_error("Print-Job: " + std::string(ippErrorString(cupsLastError())) + " " +
                                 std::to_string(int(status)) + " " +
                                 (cupsLastErrorString() ? cupsLastErrorString() : ""));
    return ns;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 3) throw std::runtime_error("usage: bench_print_floor ROUNDS NAME=BYTES...");
        const int rounds = std::atoi(argv[1]);
        std::vector<std::pair<std::string, std::string>> pages;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            const std::size_t equals = arg.find('=');
            if (equals == std::string::npos) throw std::runtime_error("not NAME=BYTES: " + arg);
            pages.emplace_back(arg.substr(0, equals), BlankPdf(std::stoul(arg.substr(equals + 1))));
        }
        const char* queue = cupsGetDefault();
        if (!queue) throw std::runtime_error("no default queue");
        const std::string name = queue;  // cupsGetDefault's buffer is reused
        for (int round = 0; round <= rounds; ++round)
            for (const auto& [form, pdf] : pages) {
                const long long ns = HandOver(name, pdf);
                WaitUntilNoJobs();
                if (round > 0) std::printf("floor %s %lld\n", form.c_str(), ns);
            }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_print_floor: %s\n", error.what());
        return 1;
    }
    return 0;
}
