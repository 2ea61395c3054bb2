// Printing against a real, private CUPS scheduler of tests/cups/with_cupsd.sh
// (UsePrintService): these tests add and remove queues and must never touch
// the system's own scheduler.

#include <cups/cups.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <sstream>
#include <QTimer>
#include <string_view>
#include <thread>

#include "graphics/Exception.h"
#include "printing/FormPrint.h"
#include "printing/Printer.h"
#include "tests/unit/PrintTestSupport.h"

namespace {

using namespace print_test;

// Prints test images through TPrinter to CUPS queues that write PDF files, then reads the job list
// and the PDF to see what arrived. SetUp removes all jobs and queues; a test adds its own with
// AddQueue, mostly makes one the default, and prints. PrintOutcome gives "printed" or the error
// text. FinishedJobs has to come before a PDF is read, because the scheduler may still be writing
// it. Two tests put TAnswerRelay between program and scheduler to delay answers or to offer a TCP
// port. TJob copies the job fields compared, so the CUPS list can be freed.
struct TJob {
    int id = 0;
    std::string title;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
};

// A relay between the program and the private scheduler that can hold the
// rest of one answer back for a moment once the answer's head has gone: a
// busy scheduler writes an answer's head and its body apart.
// Listens on the socket path, or with an empty path on a free TCP port of
// 127.0.0.1 (Port()).
class TAnswerRelay {
public:
    // The thread starts last, once the socket listens and the stop pipe exists, so Run() finds
    // both ready. If a step fails there is no thread and Listening() is false; a test has to check
    // that before it connects.
    TAnswerRelay(const std::string& path, const std::string& scheduler) : scheduler_(scheduler) {
        if (path.empty()) {
            listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            // The port is still 0 at bind, which lets the system pick a free one; getsockname then
            // writes the chosen port into `address`.
            listening_ = bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                         getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
            port_ = ntohs(address.sin_port);
        } else {
            listener_ = socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = LocalAddress(path);
            listening_ = bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
        listening_ = listening_ && listen(listener_, 8) == 0 && pipe2(stop_, O_CLOEXEC) == 0;
        if (listening_) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    // The thread sleeps in poll without a timeout, so a byte in the stop pipe has to wake it or
    // join would wait for ever. The descriptors are closed only after the join, because the thread
    // uses them until then.
    ~TAnswerRelay() {
        if (thread_.joinable()) {
            (void)!write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listener_, stop_[0], stop_[1]}) {
            // A descriptor that was never opened is still -1.
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    bool Listening() const { return listening_; }
    int Port() const { return port_; }

    // Answer heads are counted from 0 again; the bytes that follow the head
    // numbered `index` wait `pause` before they go on.
    void HoldAfterHead(int index, std::chrono::milliseconds pause) {
        heads_ = 0;
        held_ = false;
        pause_ = pause;
        // The index is set last: set earlier, it could match a head still counted under the old
        // numbering. Call this between prints, when no answer is on its way.
        holdAt_ = index;
    }
    // Counting starts at 0, so index -1 matches no head and nothing is held.
    void CountAgain() { HoldAfterHead(-1, std::chrono::milliseconds(0)); }
    int Heads() const { return heads_; }
    // True once the pause is over and more bytes followed the chosen head; a head with nothing
    // after it leaves this false.
    bool Held() const { return held_; }

private:
    // One connection through the relay. Run() closes both descriptors together; copies of a TLink
    // share the same numbers, so just one copy may be kept.
    struct TLink {
        int program;
        int scheduler;
        std::string tail;  // the last bytes of the scheduler's, for a head end split across reads
        // Set when the chosen head has gone out, and used up by the next bytes from the scheduler,
        // whether they came in the same read or a later one.
        bool holdNext = false;
    };

    // One thread serves all connections, so a pause in Forward holds up the others and new
    // connections as well.
    void Run() {
        std::vector<TLink> links;
        for (;;) {
            // The list is rebuilt each round with fixed places: the stop pipe at 0, the listener
            // at 1, then two entries per link. Link 1 therefore has its program side at 4 and its
            // scheduler side at 5.
            std::vector<pollfd> watch{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const TLink& link : links) {
                watch.push_back({link.program, POLLIN, 0});
                watch.push_back({link.scheduler, POLLIN, 0});
            }
            if (poll(watch.data(), watch.size(), -1) < 0) {
                continue;
            }
            if (watch[0].revents) {
                break;
            }
            std::vector<TLink> open;
            for (size_t i = 0; i < links.size(); ++i) {
                // Any event counts, not just readable data: after a hang-up or an error, the read
                // in Forward fails or returns 0 and so ends the link.
                const bool fromProgram = watch[2 + 2 * i].revents != 0;
                const bool fromScheduler = watch[3 + 2 * i].revents != 0;
                if ((fromProgram && !Forward(links[i], false)) ||
                    (fromScheduler && !Forward(links[i], true))) {
                    close(links[i].program);
                    close(links[i].scheduler);
                } else {
                    // Links that go on are collected in a new list, since erasing from `links`
                    // here would shift the rest away from their places in `watch`.
                    open.push_back(links[i]);
                }
            }
            links = std::move(open);
            // New links are taken in only after the walk above, because they have no entries in
            // this round's `watch`.
            if (watch[1].revents & POLLIN) {
                Accept(links);
            }
        }
        for (const TLink& link : links) {
            close(link.program);
            close(link.scheduler);
        }
    }

    void Accept(std::vector<TLink>& links) {
        const int program = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (program < 0) {
            return;
        }
        // Each connection of the program gets one of its own to the scheduler, over the local
        // socket even when the program came by TCP. If that fails, the program sees its connection
        // closed.
        const int scheduler = socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = LocalAddress(scheduler_);
        if (connect(scheduler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(program);
            close(scheduler);
            return;
        }
        links.push_back({program, scheduler});
    }

    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into a plain error; otherwise SIGPIPE would end the whole test program.
    static bool SendAll(int fd, std::string_view data) {
        while (!data.empty()) {
            const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data.remove_prefix(size_t(sent));
        }
        return true;
    }

    // Passes on one read's worth of bytes and returns false when the link should be closed.
    // Requests go through untouched; only the scheduler's bytes are searched for the blank line
    // that ends a head, so that the send can be split there.
    bool Forward(TLink& link, bool fromScheduler) {
        char buffer[65536];
        const ssize_t length = read(fromScheduler ? link.scheduler : link.program, buffer, sizeof buffer);
        if (length <= 0) {
            return false;
        }
        std::string_view rest(buffer, size_t(length));
        if (!fromScheduler) {
            return SendAll(link.scheduler, rest);
        }
        while (!rest.empty()) {
            // The pause comes before the bytes after the head are sent, while the head itself has
            // already reached the program.
            if (link.holdNext) {
                std::this_thread::sleep_for(pause_.load());
                link.holdNext = false;
                held_ = true;
            }
            const std::string seen = link.tail + std::string(rest);
            const size_t end = seen.find("\r\n\r\n");
            if (end == std::string::npos) {
                // Three bytes are enough to keep: the end mark has four, so a whole one would have
                // been found already. The minimum covers reads shorter than that.
                link.tail = seen.substr(seen.size() - std::min<size_t>(seen.size(), 3));
                return SendAll(link.program, rest);
            }
            // Converts a position in `seen` to one in `rest`, whose bytes start after the tail. If
            // one read ends in "\r\n\r" and the next starts with "\n", then end is 0, the tail has
            // 3 bytes and cut is 1. The tail never holds a whole mark, so cut is at least 1 and
            // the loop moves on.
            const size_t cut = end + 4 - link.tail.size();
            if (!SendAll(link.program, rest.substr(0, cut))) {
                return false;
            }
            link.tail.clear();
            // The count before the increment is compared, so the first head is number 0. Whatever
            // ends in a blank line takes a number, an interim "100 Continue" too, so the number of
            // heads in a print has to be measured, not assumed.
            link.holdNext = heads_++ == holdAt_;
            // What is left goes round the loop again, so a body that came in the same read as its
            // head is held too.
            rest.remove_prefix(cut);
        }
        return true;
    }

    std::string scheduler_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    bool listening_ = false;
    // The test's thread sets and reads these four while the relay's thread works with them, hence
    // the atomics.
    std::atomic<int> heads_{0};
    std::atomic<int> holdAt_{-1};
    std::atomic<bool> held_{false};
    std::atomic<std::chrono::milliseconds> pause_{std::chrono::milliseconds(0)};
    std::thread thread_;
};

class PrintCupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to come first and succeed, because the commands below delete every job and
        // queue. A failed ASSERT leaves SetUp at once, and GoogleTest then skips the test's body.
        ASSERT_TRUE(UsePrintService());
        EnsureApplication();
        // Either variable would override the default that a test sets at the scheduler.
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        // Old jobs are removed together with their history, since Jobs() also asks for those that
        // have ended.
        Shell("cancel -a -x");
        for (const std::string& name : Destinations()) {
            Shell("lpadmin -x " + name);
        }
    }

    static std::vector<std::string> Destinations() {
        std::vector<std::string> names;
        std::istringstream lines(Shell("lpstat -e").output);
        for (std::string line; std::getline(lines, line);) {
            // Queue names cannot contain spaces, so a line with one is a message and not a
            // destination.
            if (!line.empty() && line.find(' ') == std::string::npos) {
                names.push_back(line);
            }
        }
        return names;
    }

    // AddQueue gives the queue this same path as its device, so the two must stay in step.
    static QString OutputPath(const std::string& queue) {
        return QString::fromStdString(Env("KOVRA_CUPS_OUT") + "/" + queue + ".pdf");
    }

    // A file-backed colour PDF queue from the shared description, with its
    // default resolution and paper set.
    void AddQueue(const std::string& name, int dpi = 600, const std::string& paper = "Letter") {
        const QString ppd = dir_.filePath(QString::fromStdString(name + ".ppd"));
        QFile source(QString::fromStdString(Env("KOVRA_CUPS_PPD")));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        // The shared description has to contain these exact default lines, as replace changes
        // nothing when the text is absent. The paper is named under four keys, which change
        // together: "*DefaultPageSize: Letter" becomes "*DefaultPageSize: A4", and so on.
        text.replace("*DefaultResolution: 600dpi",
                     QByteArray("*DefaultResolution: ") + QByteArray::number(dpi) + "dpi");
        for (const char* key : {"*DefaultPageSize: ", "*DefaultPageRegion: ", "*DefaultImageableArea: ",
                                "*DefaultPaperDimension: "}) {
            text.replace(QByteArray(key) + "Letter", QByteArray(key) + paper.c_str());
        }
        ASSERT_TRUE(WriteFile(ppd, text));
        // An old file of a queue with the same name could otherwise pass for this test's output.
        QFile::remove(OutputPath(name));
        // After -p, the option -E enables the queue and lets it accept jobs; placed before it,
        // lpadmin would take it as a request for encryption.
        const TCommandResult added = Shell("lpadmin -p " + name + " -E -v file://" +
                                           OutputPath(name).toStdString() + " -P " + Quoted(ppd));
        ASSERT_EQ(added.status, 0) << added.output;
    }

    static void SetDefault(const std::string& name) { ASSERT_EQ(Shell("lpadmin -d " + name).status, 0); }

    static std::vector<TJob> Jobs(const std::string& queue) {
        cups_job_t* jobs = nullptr;
        // The 0 asks for the jobs of all users, and the last argument includes those that have
        // ended. A failed request gives a negative count and so an empty list, just like a queue
        // without jobs.
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
        std::vector<TJob> result;
        for (int i = 0; i < count; ++i) {
            // A job without a title becomes "(none)", which keeps it apart from one whose title is
            // empty.
            result.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : "(none)", jobs[i].state});
        }
        cupsFreeJobs(count, jobs);
        // Ids grow with each submission, so the list is in the order of printing.
        std::sort(result.begin(), result.end(), [](const TJob& a, const TJob& b) { return a.id < b.id; });
        return result;
    }

    // The queue's jobs once all of them have ended, so the output file is whole.
    static std::vector<TJob> FinishedJobs(const std::string& queue) {
        // Waits at most about 30 seconds, 600 times 50 ms, then returns the jobs as they are and
        // leaves it to the caller's checks to fail.
        for (int attempt = 0; attempt < 600; ++attempt) {
            std::vector<TJob> jobs = Jobs(queue);
            // True at once for an empty list, so a queue without jobs costs no wait. Stopped,
            // cancelled and aborted jobs count as ended too, which is why tests compare the state
            // with COMPLETED themselves.
            if (std::all_of(jobs.begin(), jobs.end(),
                            [](const TJob& j) { return j.state >= IPP_JSTATE_STOPPED; })) {
                return jobs;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Jobs(queue);
    }

    // Holds the printer descriptions and the relay's socket, and is deleted with the test object.
    QTemporaryDir dir_;
    const QImage image_ = SyntheticFormImage();
};

TEST_F(PrintCupsTest, JobIsOnePageWithNoNameAndTheWindowImageExactly) {
    AddQueue("kovra_a");
    SetDefault("kovra_a");
    TPrinter printer;
    EXPECT_EQ(PrintOutcome(printer, image_), "printed");
    EXPECT_EQ(printer.PrinterName(), "kovra_a");
    EXPECT_EQ(printer.Resolution(), QSize(600, 600));
    EXPECT_FALSE(printer.Printing());

    const std::vector<TJob> jobs = FinishedJobs("kovra_a");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(jobs[0].title, "");
    const QString output = OutputPath("kovra_a");
    const std::string info = PdfInfo(output);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;  // the printer's default paper
    const std::vector<QImage> images = ExtractImages(output);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(DifferentPixels(images[0], image_), 0);

    // 10 2/3 x 7 27/32 inches from the printable area's top-left (18, 36 pt), cut at its right edge.
    const QImage page = RenderPage(output);
    // One pixel is one point here. The image is 768 pt wide, so from 18 it would run to 786, past
    // the 612 pt paper; white at 595 shows the cut. Its height is 564.75 pt, so from 36 it ends at
    // 600.75: row 599 is still printed and row 602 is white. The pixels at 17 and 35 lie just
    // outside the left and top edges.
    ASSERT_EQ(page.size(), QSize(612, 792));
    EXPECT_EQ(page.pixel(18, 36), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(17, 50), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(50, 35), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(595, 500), qRgb(255, 255, 255));
    EXPECT_NE(page.pixel(300, 599), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(300, 602), qRgb(255, 255, 255));
}

TEST_F(PrintCupsTest, JobSizeIsTheSameAtEveryResolution) {
    std::vector<qint64> sizes;
    for (int dpi : {300, 600, 1200}) {
        const std::string queue = "kovra_" + std::to_string(dpi);
        AddQueue(queue, dpi);
        SetDefault(queue);
        // A printer keeps its first choice of queue, so each resolution needs a new object.
        TPrinter printer;
        EXPECT_EQ(PrintOutcome(printer, image_), "printed") << dpi;
        EXPECT_EQ(printer.Resolution(), QSize(dpi, dpi));
        FinishedJobs(queue);
        sizes.push_back(QFileInfo(OutputPath(queue)).size());
        const std::vector<QImage> images = ExtractImages(OutputPath(queue));
        ASSERT_EQ(images.size(), 1u) << dpi;
        EXPECT_EQ(DifferentPixels(images[0], image_), 0) << dpi;
    }
    // A missing file has size 0, and three missing ones would pass the comparisons below.
    EXPECT_GT(sizes[0], 0);
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_EQ(sizes[0], sizes[2]);
}

TEST_F(PrintCupsTest, NoPrinterInstalledAndOneAddedLaterInTheRun) {
    const std::string noDefault = "There is no default printer currently selected";
    TPrinter printer;
    EXPECT_EQ(PrintOutcome(printer, image_), noDefault);
    EXPECT_FALSE(printer.Printing());

    // The list was read at the first request: a printer installed since is not seen.
    AddQueue("kovra_late");
    SetDefault("kovra_late");
    EXPECT_EQ(PrintOutcome(printer, image_), noDefault);
    EXPECT_TRUE(Jobs("kovra_late").empty());

    // A new run sees it.
    TPrinter nextRun;
    EXPECT_EQ(PrintOutcome(nextRun, image_), "printed");
}

TEST_F(PrintCupsTest, PrintersButNoDefault) {
    AddQueue("kovra_a");
    AddQueue("kovra_b");
    ASSERT_EQ(Shell("lpstat -d").output.find("kovra"), std::string::npos) << "the scheduler chose a default";
    TPrinter printer;
    EXPECT_EQ(PrintOutcome(printer, image_), "There is no default printer currently selected");
    // Once a listed printer becomes the default, the next request finds it.
    SetDefault("kovra_b");
    // Both queues were in the list that the failed request read; only the default is asked for
    // again, unlike a queue that was added later.
    EXPECT_EQ(PrintOutcome(printer, image_), "printed");
    EXPECT_EQ(printer.PrinterName(), "kovra_b");
}

// The default printer is looked up in the list of installed queues: found
// there whatever the case of its letters, and no choice when not listed.
TEST_F(PrintCupsTest, DefaultIsLookedUpInTheListOfQueues) {
    AddQueue("kovra_a");
    struct TCase {
        const char* lpdest;
        const char* receiver;  // nullptr: "no default printer"
    };
    const TCase cases[] = {
        {"KOVRA_A", "kovra_a"},   // named in another case
        {"kovra_gone", nullptr},  // missing from the list
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("LPDEST=") + c.lpdest);
        setenv("LPDEST", c.lpdest, 1);
        TPrinter printer;
        const std::string result = PrintOutcome(printer, image_);
        // Unset before the checks, so that `continue` cannot carry the variable into the next
        // case.
        unsetenv("LPDEST");
        if (!c.receiver) {
            EXPECT_EQ(result, "There is no default printer currently selected");
            continue;
        }
        EXPECT_EQ(result, "printed");
        EXPECT_EQ(printer.PrinterName(), c.receiver);
    }
}

// The default printer as CUPS users set it: the scheduler's default, the
// user's own (lpoptions -d writes ~/.cups/lpoptions), PRINTER, LPDEST, each
// later one over the earlier. The page goes to the queue so named.
TEST_F(PrintCupsTest, DefaultPrinterAsEveryCupsProgramFindsIt) {
    const std::string home = Env("HOME");
    // Tests that HOME starts with the private directory. The loop below writes and deletes
    // ~/.cups/lpoptions, which must not be a real user's file.
    ASSERT_EQ(home.rfind(Env("KOVRA_CUPS_DIR"), 0), 0u) << "HOME must be the private scheduler's";
    const QString lpoptions = QString::fromStdString(home + "/.cups/lpoptions");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home + "/.cups")));
    for (const char* queue : {"kovra_server", "kovra_user", "kovra_printer", "kovra_lpdest"}) {
        AddQueue(queue);
    }
    SetDefault("kovra_server");

    struct TCase {
        const char* what;
        const char* lpoptions;  // the user's file, or nullptr for none
        const char* printerVariable;
        const char* lpdestVariable;
        const char* receiver;  // nullptr: "no default printer"
    };
    // In an lpoptions file the part after the slash names an instance, a set of options for the
    // same queue, so kovra_user/draft still prints on kovra_user.
    const TCase cases[] = {
        {"the scheduler's default", nullptr, nullptr, nullptr, "kovra_server"},
        {"the user's lpoptions", "Default kovra_user\n", nullptr, nullptr, "kovra_user"},
        {"an instance of the user's", "Dest kovra_printer/x\nDefault kovra_user/draft\n", nullptr, nullptr,
         "kovra_user"},
        {"PRINTER over lpoptions", "Default kovra_user\n", "kovra_printer", nullptr, "kovra_printer"},
        {"PRINTER=lp is no choice", nullptr, "lp", nullptr, "kovra_server"},
        {"LPDEST over PRINTER", "Default kovra_user\n", "kovra_printer", "kovra_lpdest", "kovra_lpdest"},
        {"the user's names a missing queue", "Default kovra_gone\n", nullptr, nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        // Clears the jobs of the case before, so that the counts at the end are for this print
        // alone.
        Shell("cancel -a -x");
        QFile::remove(lpoptions);
        if (c.lpoptions) {
            ASSERT_TRUE(WriteFile(lpoptions, c.lpoptions));
        }
        c.printerVariable ? setenv("PRINTER", c.printerVariable, 1) : unsetenv("PRINTER");
        c.lpdestVariable ? setenv("LPDEST", c.lpdestVariable, 1) : unsetenv("LPDEST");
        TPrinter printer;
        const std::string result = PrintOutcome(printer, image_);
        // All three settings go as soon as the print has its result, before `continue` or a failed
        // check could leave them for the next case or test.
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        QFile::remove(lpoptions);
        if (!c.receiver) {
            EXPECT_EQ(result, "There is no default printer currently selected") << c.what;
            continue;
        }
        EXPECT_EQ(result, "printed") << c.what;
        EXPECT_EQ(printer.PrinterName(), c.receiver) << c.what;
        // All four queues are counted, which shows that the page went to the receiver and nowhere
        // else.
        for (const char* queue : {"kovra_server", "kovra_user", "kovra_printer", "kovra_lpdest"}) {
            EXPECT_EQ(FinishedJobs(queue).size(), std::string(queue) == c.receiver ? 1u : 0u)
                << c.what << ": " << queue;
        }
    }
}

TEST_F(PrintCupsTest, PrinterAndPageSettingsStayThoseOfTheFirstChoice) {
    AddQueue("kovra_a", 300, "A4");
    AddQueue("kovra_b", 1200, "Letter");
    SetDefault("kovra_a");
    TPrinter printer;
    ASSERT_EQ(PrintOutcome(printer, image_), "printed");
    EXPECT_EQ(printer.Resolution(), QSize(300, 300));
    EXPECT_NEAR(printer.PageSettings().paperPoints.width(), 595, 0.1);  // A4 as the printer describes it

    SetDefault("kovra_b");
    // Two things change between the prints: the default moves to kovra_b, and the chosen queue
    // gets other settings of its own. The second print must follow neither.
    ASSERT_EQ(Shell("lpadmin -p kovra_a -o Resolution=1200dpi -o PageSize=Letter").status, 0);
    EXPECT_EQ(PrintOutcome(printer, image_), "printed");
    EXPECT_EQ(printer.PrinterName(), "kovra_a");
    EXPECT_EQ(printer.Resolution(), QSize(300, 300));
    EXPECT_EQ(FinishedJobs("kovra_a").size(), 2u);
    EXPECT_TRUE(Jobs("kovra_b").empty());
    EXPECT_NE(PdfInfo(OutputPath("kovra_a")).find("595 x 842 pts (A4)"), std::string::npos)
        << PdfInfo(OutputPath("kovra_a"));
}

TEST_F(PrintCupsTest, QueueNotAcceptingJobsReportsTheServiceText) {
    AddQueue("kovra_a");
    SetDefault("kovra_a");
    ASSERT_EQ(Shell("cupsreject kovra_a").status, 0);
    TPrinter printer;
    EXPECT_EQ(PrintOutcome(printer, image_), "Destination \"kovra_a\" is not accepting jobs");
    EXPECT_FALSE(printer.Printing());

    ASSERT_EQ(Shell("cupsaccept kovra_a").status, 0);
    // The same printer object prints once the queue accepts again, so the refusal left nothing
    // behind in it.
    EXPECT_EQ(PrintOutcome(printer, image_), "printed");
}

TEST_F(PrintCupsTest, ChosenPrinterRemovedIsNotValid) {
    AddQueue("kovra_a");
    SetDefault("kovra_a");
    TPrinter printer;
    ASSERT_EQ(PrintOutcome(printer, image_), "printed");
    ASSERT_EQ(Shell("lpadmin -x kovra_a").status, 0);
    // The choice from the first print is kept, so the request goes to the missing queue and does
    // not turn into the "no default printer" message.
    EXPECT_EQ(PrintOutcome(printer, image_), "Printer selected is not valid");
    EXPECT_FALSE(printer.Printing());
}

TEST_F(PrintCupsTest, FailureAfterTheJobOpenedClosesItWithAnEmptyPage) {
    AddQueue("kovra_a");
    SetDefault("kovra_a");
    TPrinter printer;
    // A null image makes the print fail once the job is open. The job still has to end, as one
    // page without an image, and the last line shows that the printer is free for another print.
    EXPECT_EQ(PrintOutcome(printer, QImage()), "Out of memory");
    EXPECT_FALSE(printer.Printing());
    const std::vector<TJob> jobs = FinishedJobs("kovra_a");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(PdfInfo(OutputPath("kovra_a")).find("Pages:           1"), std::string::npos);
    EXPECT_TRUE(ExtractImages(OutputPath("kovra_a")).empty());
    EXPECT_EQ(PrintOutcome(printer, image_), "printed");
}

// Each answer of a print in turn has its body come well after its head, as
// from a scheduler busy with an earlier job: the print still succeeds, once.
// A first print asks for the listing, the default and its settings before the
// job and its fate; a later one only for the job and its fate.
TEST_F(PrintCupsTest, AnswerWhoseBodyComesAMomentAfterItsHeadIsStillTheAnswer) {
    AddQueue("kovra_a");
    SetDefault("kovra_a");
    const std::string relayPath = dir_.filePath("relay.sock").toStdString();
    // Only the TPrinter objects given the relay's path go through it; the job counts come straight
    // from the scheduler.
    TAnswerRelay relay(relayPath, Env("CUPS_SERVER"));
    ASSERT_TRUE(relay.Listening());
    TPrinter chosen(relayPath);
    ASSERT_EQ(PrintOutcome(chosen, image_), "printed");
    // Two trial prints with nothing held measure how many answers each kind of print gets; these
    // are the bounds of the loops below.
    const int firstAnswers = relay.Heads();
    relay.CountAgain();
    ASSERT_EQ(PrintOutcome(chosen, image_), "printed");
    const int laterAnswers = relay.Heads();
    ASSERT_GE(laterAnswers, 2) << "the job and its fate";
    ASSERT_GT(firstAnswers, laterAnswers);

    size_t printed = FinishedJobs("kovra_a").size();
    const auto printHeld = [&](TPrinter& printer, int held, const char* which) {
        relay.HoldAfterHead(held, std::chrono::milliseconds(300));
        EXPECT_EQ(PrintOutcome(printer, image_), "printed") << which << " print, answer " << held << " held";
        // Without this check the test would also pass when the pause never took effect.
        EXPECT_TRUE(relay.Held()) << which << " print, answer " << held;
        const size_t now = FinishedJobs("kovra_a").size();
        // Exactly one more job: a second would mean that the program sent the page again when the
        // answer was late.
        EXPECT_EQ(now, printed + 1) << which << " print, answer " << held;
        printed = now;
    };
    for (int held = 0; held < firstAnswers; ++held) {
        // Only an object's first print asks for the listing, the default and the settings, so
        // every round needs a new one. The later prints all use `chosen`, which already has its
        // queue.
        TPrinter printer(relayPath);
        printHeld(printer, held, "first");
    }
    for (int held = 0; held < laterAnswers; ++held) {
        printHeld(chosen, held, "later");
    }
    for (const TJob& job : FinishedJobs("kovra_a")) {
        EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED) << job.id;
    }
}

// A print service named by host and port: the page of about 300 KB goes in
// many pieces over TCP, whose socket tells its room otherwise than a local
// one, and arrives whole.
TEST_F(PrintCupsTest, ServiceReachedByHostAndPortTakesTheWholePage) {
    AddQueue("kovra_a");
    SetDefault("kovra_a");
    // The empty path makes the relay listen on TCP; its own side to the scheduler is still the
    // local socket.
    TAnswerRelay relay("", Env("CUPS_SERVER"));
    ASSERT_TRUE(relay.Listening());
    TPrinter printer("127.0.0.1:" + std::to_string(relay.Port()));
    const QImage image = BulkyFormImage();
    ASSERT_EQ(PrintOutcome(printer, image), "printed");
    const std::vector<TJob> jobs = FinishedJobs("kovra_a");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
    const std::vector<QImage> images = ExtractImages(OutputPath("kovra_a"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(DifferentPixels(images[0], image), 0);
}

TEST_F(PrintCupsTest, SecondPrintWhileOneIsUnderWayFailsAndTheFirstCompletes) {
    AddQueue("kovra_a");
    SetDefault("kovra_a");
    TPrinter printer;
    std::vector<std::string> nested;
    auto printAgain = [&] { nested.push_back(PrintOutcome(printer, image_)); };

    // Once from inside the window's drawing of its image, once from a window
    // message that is handled while the job runs.
    QTimer::singleShot(0, printAgain);
    // The function given here runs while the print is collecting its image, which makes the direct
    // call; the timer set above fires when the print lets events be handled.
    EXPECT_EQ(PrintOutcome(printer,
                           [&] {
                               printAgain();
                               return image_;
                           }),
              "printed");

    // Two results mean that both calls ran before the outer print returned. If it handled no
    // events while the job runs, the timer's call would be missing.
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_EQ(nested[0], "Printing in progress");
    EXPECT_EQ(nested[1], "Printing in progress");
    const std::vector<TJob> jobs = FinishedJobs("kovra_a");
    // The refused calls must leave no job of their own, and the image below shows that they did
    // not disturb the first one.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
    const std::vector<QImage> images = ExtractImages(OutputPath("kovra_a"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(DifferentPixels(images[0], image_), 0);
}

}  // namespace
