// A print against a real, private CUPS scheduler (tests/cups/with_cupsd.sh,
// one per case so that the cases' stalls run side by side) that is stopped
// or killed at each stage of a print, reached through a link of 1 KiB per
// 100 ms, replaced by something that answers but not in HTTP or not in IPP,
// limited in request size or given a full spool disk; and the user's default
// as an lpoptions instance or a class. For each: what the print ends with
// (the error the player is shown), that the windows kept answering (a window
// shown during the print is painted and the event loop never stood still for
// long), the jobs that reach the queue once the scheduler is back (never a
// blank one, and never a page that was reported failed and then prints), and
// where the case says so the page's paper and the job's options.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>

#include "graphics/Exception.h"
#include "printing/FormPrint.h"
#include "printing/Printer.h"
#include "tests/unit/PrintTestSupport.h"

namespace {

using namespace print_test;

const char* const kQueue = "kovra_pdf";  // with_cupsd.sh's default queue

// How a case disturbs the print.
enum class TFault {
    kSignal,         // the scheduler is sent `signal` as `step` begins
    kThrottledLink,  // the scheduler is reached through a link of 1 KiB per 100 ms each way
    kNotHttp,        // something that is no web server answers
    kGarbageIpp,     // a web server answers, but not in IPP
    kSizeLimit,      // the scheduler takes requests of at most 64 KiB
    kSpoolFull,      // the scheduler's spool disk is full
    kInstance,       // the default is an lpoptions instance with options of its own
    kClass,          // the default is a class whose member is the queue
};

struct TFaultCase {
    const char* name;
    TFault fault;
    TPrintStep step;    // kSignal: the stage at which the scheduler is hit, the first time it begins
    int signal;         // kSignal: SIGSTOP (resumed afterwards) or SIGKILL (restarted afterwards)
    const char* error;  // what the print ends with; "printed" when it succeeds
    int jobsAfter;      // jobs in the queue once the scheduler is back, each one a whole page
    const char* paper;  // the printed page's size as pdfinfo gives it, where the case checks it
};

const std::string kTimedOut = "System Error.  Code: 110.\nConnection timed out";
const std::string kReset = "System Error.  Code: 104.\nConnection reset by peer";
const std::string kMayPrint = kTimedOut + "\nThe page may still print";
const std::string kTooLarge = "The print service refused the page: 413 Request Entity Too Large";

constexpr TPrintStep kAny = TPrintStep::kConnect;
const TFaultCase kFaultCases[] = {
    {"StoppedBeforeThePrint", TFault::kSignal, TPrintStep::kConnect, SIGSTOP, kTimedOut.c_str(), 0, ""},
    {"StoppedWhileThePageIsSent", TFault::kSignal, TPrintStep::kSendPage, SIGSTOP, kTimedOut.c_str(), 0, ""},
    {"KilledWhileThePageIsSent", TFault::kSignal, TPrintStep::kSendPage, SIGKILL, kReset.c_str(), 0, ""},
    // The page went whole before the stop: it is a job once the scheduler
    // resumes, and the box says so.
    {"StoppedOnceThePageWentWhole", TFault::kSignal, TPrintStep::kConfirmPage, SIGSTOP, kMayPrint.c_str(), 1,
     ""},
    // Accepted, then silent: accepted is never reported as failed.
    {"StoppedOnceThePageWasAccepted", TFault::kSignal, TPrintStep::kReadFate, SIGSTOP, "printed", 1, ""},
    // Slow but answering all the time: the print takes half a minute and completes.
    {"ThrottledLink", TFault::kThrottledLink, kAny, 0, "printed", 1, "612 x 792"},
    {"AnswerIsNotHttp", TFault::kNotHttp, kAny, 0, "System Error.  Code: 22.\nInvalid argument", 0, ""},
    {"AnswerIsNotIpp", TFault::kGarbageIpp, kAny, 0, "A call to an OS function failed", 0, ""},
    {"RefusedForSize", TFault::kSizeLimit, kAny, 0, kTooLarge.c_str(), 0, ""},
    {"SpoolDiskFull", TFault::kSpoolFull, kAny, 0, kTooLarge.c_str(), 0, ""},
    // The instance's paper is what the page is laid out on and sent with.
    {"DefaultIsAnInstance", TFault::kInstance, kAny, 0, "printed", 1, "612 x 1008"},
    // A class prints on its member's paper, inside its member's margins.
    {"DefaultIsAClass", TFault::kClass, kAny, 0, "printed", 1, "612 x 792"},
};

pid_t SchedulerPid() {
    QFile restarted(QString::fromStdString(Env("KOVRA_CUPS_DIR") + "/cupsd.pid"));
    if (restarted.open(QIODevice::ReadOnly)) {
        return pid_t(restarted.readAll().trimmed().toInt());
    }
    return pid_t(std::stoi(Env("KOVRA_CUPSD_PID")));
}

char ProcessState(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 'X';
    }
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && end + 2 < text.size() ? text[end + 2] : 'X';
}
bool Stopped(pid_t pid) { return ProcessState(pid) == 'T'; }
bool Alive(pid_t pid) { return ProcessState(pid) != 'X' && ProcessState(pid) != 'Z'; }

bool SchedulerAnswers() {
    return Shell("lpstat -r").output.find("scheduler is running") != std::string::npos;
}

bool WaitFor(const std::function<bool()>& condition, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// A killed scheduler comes back with its saved jobs, as after a crash.
void RestartScheduler() {
    const TCommandResult started = Shell(Env("KOVRA_CUPSD") + " </dev/null >/dev/null 2>&1 & echo $! >" +
                                         Env("KOVRA_CUPS_DIR") + "/cupsd.pid");
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_TRUE(WaitFor(SchedulerAnswers, 20)) << "the scheduler did not come back";
}

struct TJobSeen {
    ipp_jstate_t state;
    int size;  // kilobytes, as the scheduler gives it
};

std::vector<TJobSeen> JobsOnceEnded() {
    std::vector<TJobSeen> seen;
    WaitFor(
        [&] {
            cups_job_t* jobs = nullptr;
            const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
            seen.clear();
            bool ended = true;
            for (int i = 0; i < count; ++i) {
                seen.push_back({jobs[i].state, jobs[i].size});
                ended = ended && jobs[i].state >= IPP_JSTATE_STOPPED;
            }
            cupsFreeJobs(count, jobs);
            return ended;
        },
        30);
    return seen;
}

int Listener(const std::string& path) {
    const int fd = socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = LocalAddress(path);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        length -= size_t(sent);
    }
    return true;
}

// A local server on a thread of its own, stopped by its destructor.
class TLocalServer {
public:
    explicit TLocalServer(const std::string& path) : listener_(Listener(path)) {}
    virtual ~TLocalServer() { Stop(); }
    bool Listening() const { return thread_.joinable(); }

protected:
    // Each kind calls it last in its own constructor, once it is whole.
    void Start() {
        if (listener_ >= 0 && pipe2(stop_, O_CLOEXEC) == 0) {
            thread_ = std::thread([this] { Run(); });
        }
    }
    // Stops the thread; each kind calls it first in its own destructor.
    void Stop() {
        if (thread_.joinable()) {
            (void)!write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listener_, stop_[0], stop_[1]}) {
            if (fd >= 0) close(fd);
        }
        listener_ = stop_[0] = stop_[1] = -1;
    }
    // One turn: the fds to watch besides the stop pipe and the listener, and
    // what to do when they are ready; timeout in ms.
    virtual void Watch(std::vector<pollfd>& watch, int& timeout) = 0;
    virtual void Ready(const std::vector<pollfd>& watch) = 0;
    virtual void Accepted(int fd) = 0;

private:
    void Run() {
        for (;;) {
            std::vector<pollfd> watch{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            int timeout = -1;
            Watch(watch, timeout);
            if (poll(watch.data(), watch.size(), timeout) < 0) continue;
            if (watch[0].revents) break;
            Ready(watch);
            if (watch[1].revents & POLLIN) {
                const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) Accepted(fd);
            }
        }
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Answers the first request's head on each connection with the same bytes.
class TFixedAnswerServer : public TLocalServer {
public:
    TFixedAnswerServer(const std::string& path, std::string answer)
        : TLocalServer(path), answer_(std::move(answer)) {
        Start();
    }
    ~TFixedAnswerServer() override {
        Stop();
        for (const auto& [fd, seen] : clients_) close(fd);
    }

private:
    void Watch(std::vector<pollfd>& watch, int&) override {
        for (const auto& [fd, seen] : clients_) watch.push_back({fd, POLLIN, 0});
    }
    void Ready(const std::vector<pollfd>& watch) override {
        for (size_t i = 2; i < watch.size(); ++i) {
            if (!watch[i].revents) continue;
            const int fd = watch[i].fd;
            char buffer[4096];
            const ssize_t length = read(fd, buffer, sizeof buffer);
            std::string& seen = clients_[fd];
            if (length <= 0) {
                close(fd);
                clients_.erase(fd);
                continue;
            }
            // Answered once its head is in; what follows is read and dropped
            // until the program closes, as a server does.
            const bool answered = seen.find("\r\n\r\n") != std::string::npos;
            seen.append(buffer, size_t(length));
            if (!answered && seen.find("\r\n\r\n") != std::string::npos) {
                SendAll(fd, answer_.data(), answer_.size());
            }
        }
    }
    void Accepted(int fd) override { clients_[fd]; }

    std::string answer_;
    std::map<int, std::string> clients_;
};

// Passes everything between the program and the scheduler, at most 1 KiB
// per 100 ms each way on each connection.
class TThrottledRelay : public TLocalServer {
public:
    static constexpr int kBytesPerTurn = 1024;
    static constexpr int kTurnMs = 100;

    TThrottledRelay(const std::string& path, std::string scheduler)
        : TLocalServer(path), scheduler_(std::move(scheduler)) {
        Start();
    }
    ~TThrottledRelay() override {
        Stop();
        for (const TLink& link : links_) {
            close(link.ends[0]);
            close(link.ends[1]);
        }
    }

private:
    struct TLink {
        int ends[2];  // the program's, the scheduler's
        int budget[2] = {kBytesPerTurn, kBytesPerTurn};
    };

    void Watch(std::vector<pollfd>& watch, int& timeout) override {
        if (clock_.isValid() && clock_.elapsed() >= kTurnMs) {
            clock_.restart();
            for (TLink& link : links_) link.budget[0] = link.budget[1] = kBytesPerTurn;
        }
        for (const TLink& link : links_) {
            for (int side : {0, 1}) {
                watch.push_back({link.budget[side] > 0 ? link.ends[side] : -1, POLLIN, 0});
            }
        }
        timeout = clock_.isValid() ? std::max<int>(1, kTurnMs - int(clock_.elapsed())) : -1;
    }
    void Ready(const std::vector<pollfd>& watch) override {
        std::vector<TLink> open;
        for (size_t i = 0; i < links_.size(); ++i) {
            TLink& link = links_[i];
            bool alive = true;
            for (int side : {0, 1}) {
                if (alive && watch[2 + 2 * i + size_t(side)].revents) {
                    char buffer[kBytesPerTurn];
                    const ssize_t length = read(link.ends[side], buffer, size_t(link.budget[side]));
                    alive = length > 0 && SendAll(link.ends[1 - side], buffer, size_t(length));
                    link.budget[side] -= int(std::max<ssize_t>(length, 0));
                }
            }
            if (alive) {
                open.push_back(link);
            } else {
                close(link.ends[0]);
                close(link.ends[1]);
            }
        }
        links_ = std::move(open);
    }
    void Accepted(int fd) override {
        const int scheduler = socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = LocalAddress(scheduler_);
        if (connect(scheduler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            close(scheduler);
            return;
        }
        links_.push_back({{fd, scheduler}});
        if (!clock_.isValid()) clock_.start();
    }

    std::string scheduler_;
    std::vector<TLink> links_;
    QElapsedTimer clock_;
};

// Watches the event loop while a print runs: the longest it stood still, and
// whether a window shown half a second into the print was painted.
class TLoopWatch : public QObject {
public:
    TLoopWatch() {
        window_.resize(200, 100);
        window_.installEventFilter(this);
        ticker_.setInterval(1);
        ticker_.setTimerType(Qt::PreciseTimer);
        connect(&ticker_, &QTimer::timeout, this, [this] {
            // The first turn measures from here, not from the loop's start.
            const qint64 still = sinceTick_.isValid() ? sinceTick_.restart() : (sinceTick_.start(), 0);
            longestStillMs_ = std::max(longestStillMs_, still);
        });
        QTimer::singleShot(500, &window_, [this] { window_.show(); });
        ticker_.start();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        painted_ = painted_ || event->type() == QEvent::Paint;
        return false;
    }
    qint64 LongestStillMs() const { return longestStillMs_; }
    bool Painted() const { return painted_; }

private:
    QWidget window_;
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    qint64 longestStillMs_ = 0;
    bool painted_ = false;
};

std::string Folder() { return Env("KOVRA_CUPS_DIR"); }

// The scheduler ended and started again, so that it reads its changed
// configuration: a reload by SIGHUP takes its socket away for a moment at a
// time nobody is told.
void SchedulerRestarted(pid_t scheduler) {
    kill(scheduler, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !Alive(scheduler); }, 20)) << "the scheduler did not end";
    RestartScheduler();
}

// The spool on a small disk of its own, filled to the last byte.
bool FillSpoolDisk() {
    const std::string spool = Folder() + "/spool";
    if (mount("tmpfs", spool.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
        // Not root: a machine whose set-up installs through sudo mounts through it too.
        const std::string owner = "uid=" + std::to_string(getuid()) + ",gid=" + std::to_string(getgid());
        if (Shell("sudo -n mount -t tmpfs -o size=256k,mode=0755," + owner + " tmpfs " + spool).status != 0) {
            return false;
        }
    }
    Shell("mkdir -m 1777 " + spool + "/tmp && dd if=/dev/zero of=" + spool + "/filler bs=4k");
    return true;
}

// The page's image starts at the printable area's top-left corner (18, 36 pt
// on every paper of the shared printer description).
void ExpectImageAtThePrintableCorner(const QString& pdf) {
    const QImage page = RenderPage(pdf);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.pixel(18, 36), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(17, 50), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(50, 35), qRgb(255, 255, 255));
}

// The job's attributes as the scheduler keeps them: "name=value" each.
std::string JobAttributes(const char* const* names, int count) {
    cups_job_t* jobs = nullptr;
    const int jobCount = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    const int id = jobCount > 0 ? jobs[jobCount - 1].id : 0;
    cupsFreeJobs(jobCount, jobs);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[256];
    std::snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count, nullptr, names);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string text;
    for (int i = 0; i < count && response; ++i) {
        char value[256] = "";
        if (ipp_attribute_t* attribute = ippFindAttribute(response, names[i], IPP_TAG_ZERO)) {
            ippAttributeString(attribute, value, sizeof value);
        }
        text += std::string(names[i]) + "=" + value + " ";
    }
    ippDelete(response);
    return text;
}

class PrintFaultTest : public ::testing::TestWithParam<TFaultCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsePrintService());
        EnsureApplication();
        Shell("cancel -a -x");
        QFile::remove(Output());
    }
    void TearDown() override {
        if (PrivateSchedulerRuns()) {
            kill(SchedulerPid(), SIGCONT);
        }
        if (spoolMounted_ && umount2((Folder() + "/spool").c_str(), MNT_DETACH) != 0) {
            Shell("sudo -n umount -l " + Folder() + "/spool");
        }
    }
    static QString Output() { return QString::fromStdString(Env("KOVRA_CUPS_OUT") + "/" + kQueue + ".pdf"); }

    // Makes the case's fault; returns the print service the print is to use.
    std::string MakeFault(const TFaultCase& c) {
        const std::string local = dir_.filePath("service.sock").toStdString();
        switch (c.fault) {
            case TFault::kSignal:
                return {};
            case TFault::kThrottledLink:
                server_ = std::make_unique<TThrottledRelay>(local, Env("CUPS_SERVER"));
                return local;
            case TFault::kNotHttp:
                server_ = std::make_unique<TFixedAnswerServer>(local, "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n");
                return local;
            case TFault::kGarbageIpp:
                server_ = std::make_unique<TFixedAnswerServer>(
                    local,
                    "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 15\r\n\r\n"
                    "garbage garbage");
                return local;
            case TFault::kSizeLimit: {
                QFile conf(QString::fromStdString(Folder() + "/etc/cupsd.conf"));
                EXPECT_TRUE(conf.open(QIODevice::Append));
                conf.write("MaxRequestSize 64k\n");
                conf.close();
                SchedulerRestarted(SchedulerPid());
                return {};
            }
            case TFault::kSpoolFull:
                spoolMounted_ = FillSpoolDisk();
                return {};
            case TFault::kInstance: {
                const std::string home = Env("HOME");
                EXPECT_TRUE(QDir().mkpath(QString::fromStdString(home + "/.cups")));
                EXPECT_TRUE(WriteFile(QString::fromStdString(home + "/.cups/lpoptions"),
                                      "Dest kovra_pdf/legal media=Legal sides=two-sided-long-edge "
                                      "print-color-mode=monochrome print-quality=5\n"
                                      "Default kovra_pdf/legal\n"));
                return {};
            }
            case TFault::kClass: {
                const TCommandResult made = Shell(
                    "lpadmin -p kovra_pdf -c kovra_class && cupsenable kovra_class "
                    "&& cupsaccept kovra_class && lpadmin -d kovra_class");
                EXPECT_EQ(made.status, 0) << made.output;
                return {};
            }
        }
        return {};
    }

    QTemporaryDir dir_;
    std::unique_ptr<TLocalServer> server_;
    bool spoolMounted_ = false;
};

TEST_P(PrintFaultTest, BoxTellsTheTruthAndTheWindowsKeepAnswering) {
    const TFaultCase& c = GetParam();
    const pid_t scheduler = SchedulerPid();
    const std::string service = MakeFault(c);
    if (c.fault == TFault::kSpoolFull && !spoolMounted_) {
        GTEST_SKIP() << "mounting a small spool disk needs root or sudo";
    }
    TPrinter printer(service);
    bool hit = c.fault != TFault::kSignal;
    printer.SetStepHandler([&](TPrintStep step) {
        if (step == c.step && !hit) {
            hit = true;
            kill(scheduler, c.signal);
            // Hit before the print goes on, not some time later.
            WaitFor([&] { return c.signal == SIGKILL ? !Alive(scheduler) : Stopped(scheduler); }, 5);
        }
    });

    TLoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    const std::string error = PrintOutcome(printer, BulkyFormImage());
    const qint64 tookMs = clock.elapsed();
    ASSERT_TRUE(hit) << "the stage was not met";
    RecordProperty("time_to_answer_ms", int(tookMs));
    RecordProperty("longest_stand_still_ms", int(watch.LongestStillMs()));

    EXPECT_EQ(error, c.error) << "the scheduler's state now: " << ProcessState(SchedulerPid());
    EXPECT_FALSE(printer.Printing());
    if (c.fault == TFault::kSignal) {
        // One bound of about ten seconds for the stalled stage, not two: a bound
        // that is the behaviour, eight seconds above it where two loaded
        // processors add well under one.
        EXPECT_LT(tookMs, 18000) << "answered after " << tookMs << " ms";
    }
    // The print never runs on the window thread, whose loop turns every few
    // milliseconds even on two loaded processors (at most 7 ms measured): a
    // wait of the print on it shows as a second or more.
    EXPECT_LT(watch.LongestStillMs(), 900) << "the windows stood still";
    if (tookMs > 1000) {
        EXPECT_TRUE(watch.Painted()) << "a window shown during the print was not painted";
    }
    std::printf("%s: answered after %lld ms, event loop still for at most %lld ms\n", c.name,
                static_cast<long long>(tookMs), static_cast<long long>(watch.LongestStillMs()));

    server_.reset();
    if (c.signal == SIGKILL) {
        RestartScheduler();
    } else {
        kill(scheduler, SIGCONT);
    }
    const std::vector<TJobSeen> jobs = JobsOnceEnded();
    ASSERT_EQ(int(jobs.size()), c.jobsAfter);
    for (const TJobSeen& job : jobs) {
        EXPECT_EQ(job.state, IPP_JSTATE_COMPLETED);
        EXPECT_GT(job.size, 100) << "a blank page";
    }
    if (*c.paper) {
        const std::string info = PdfInfo(Output());
        EXPECT_NE(info.find(std::string(" ") + c.paper + " pts"), std::string::npos) << info;
        ExpectImageAtThePrintableCorner(Output());
    }
    if (c.fault == TFault::kInstance) {
        const char* const sent[] = {"media", "sides", "print-color-mode", "print-quality"};
        EXPECT_EQ(JobAttributes(sent, 4),
                  "media=na_legal_8.5x14in sides=two-sided-long-edge print-color-mode=monochrome "
                  "print-quality=high ");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) { return info.param.name; });

// A second print asked for while the first waits on a stopped scheduler is
// answered at once with "Printing in progress"; the first goes on on its own
// thread while that box is open, and gives up as alone.
TEST(StalledSchedulerTest, SecondPrintDuringTheStallIsInProgressAndTheFirstGoesOnMeanwhile) {
    ASSERT_TRUE(UsePrintService());
    EnsureApplication();
    Shell("cancel -a -x");
    const pid_t scheduler = SchedulerPid();
    TPrinter printer;
    printer.SetStepHandler([&](TPrintStep step) {
        if (step == TPrintStep::kConnect) {
            kill(scheduler, SIGSTOP);
            WaitFor([&] { return Stopped(scheduler); }, 5);
        }
    });
    std::string second;
    bool boxOpen = false;
    bool firstEndedWithTheBoxOpen = false;
    QTimer::singleShot(1000, [&] {
        second = PrintOutcome(printer, SyntheticFormImage(64, 48));
        // The player reads the box for longer than the first print's bound.
        boxOpen = true;
        QEventLoop box;
        QTimer::singleShot(int(TPrintService::kSilence.count()) + 4000, &box, &QEventLoop::quit);
        box.exec();
        boxOpen = false;
    });
    std::optional<std::exception_ptr> first;
    QEventLoop loop;
    PrintFormImage(
        printer, [] { return BulkyFormImage(); }, 96,
        [&](std::exception_ptr error) {
            first = error;
            firstEndedWithTheBoxOpen = boxOpen;
            loop.quit();
        });
    loop.exec();
    kill(scheduler, SIGCONT);
    EXPECT_EQ(second, "Printing in progress");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(EndingText(*first), kTimedOut);
    EXPECT_TRUE(firstEndedWithTheBoxOpen) << "the first print waited for the box";
    EXPECT_TRUE(JobsOnceEnded().empty());
}

// The program ended while its page is sent, through the program's own print
// object: by its X server gone (Qt exits from inside the event loop) or by
// SIGTERM. Nothing may be made on the way out: the page that had not gone
// whole is no job.
struct TEnd {
    const char* name;
    int signal;             // the end comes by this signal; 0: by exit()
    int exitCode;           // without a signal: 1 as Qt exits when its X server is gone, 0 as Quit
    bool schedulerStopped;  // the scheduler is stopped while the page is sent, so the print waits
};

const TEnd kEnds[] = {
    {"XServerGone", 0, 1, false},
    {"Sigterm", SIGTERM, 0, false},
    {"QuitWhileTheSchedulerIsStopped", 0, 0, true},
};

class PrintExitTest : public ::testing::TestWithParam<TEnd> {};

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

TEST_P(PrintExitTest, EndingWhileThePageIsSentMakesNoJob) {
    ASSERT_TRUE(UsePrintService());
    EnsureApplication();
    Shell("cancel -a -x");
    const TEnd end = GetParam();
    const pid_t scheduler = SchedulerPid();
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The end comes from the window thread while the page is under way:
        // the print's thread tells it through a pipe, and holds the page
        // there until the program is gone, or waits on the stopped scheduler.
        int step[2];
        if (pipe2(step, O_CLOEXEC) != 0) {
            std::_Exit(4);
        }
        QSocketNotifier stepMet(step[0], QSocketNotifier::Read);
        QObject::connect(&stepMet, &QSocketNotifier::activated, [&] {
            char byte;
            (void)!read(step[0], &byte, 1);
            const long long at = MonotonicNs();
            (void)!write(told[1], &at, sizeof at);
            if (end.signal) {
                raise(end.signal);
            }
            std::exit(end.exitCode);
        });
        Printer()->SetStepHandler([end, scheduler, &step](TPrintStep met) {
            if (met != TPrintStep::kSendPage) {
                return;
            }
            if (end.schedulerStopped) {
                kill(scheduler, SIGSTOP);
                WaitFor([&] { return Stopped(scheduler); }, 5);
            }
            (void)!write(step[1], "x", 1);
            if (!end.schedulerStopped) {
                std::this_thread::sleep_for(std::chrono::seconds(30));
            }
        });
        QEventLoop loop;
        PrintFormImage([] { return BulkyFormImage(); }, 96, [&](std::exception_ptr) { loop.quit(); });
        loop.exec();
        std::_Exit(3);  // the end did not come inside the print
    }
    close(told[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const long long endedNs = MonotonicNs();
    long long askedNs = 0;
    const bool asked = read(told[0], &askedNs, sizeof askedNs) == sizeof askedNs;
    close(told[0]);
    kill(scheduler, SIGCONT);
    ASSERT_TRUE(asked) << "the end was not asked for";
    if (end.signal) {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), end.signal);
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), end.exitCode);
    }
    RecordProperty("end_ms", int((endedNs - askedNs) / 1000000));
    std::printf("%s: the program ended %lld ms after it was asked to\n", end.name,
                (endedNs - askedNs) / 1000000);
    // Time for a late job to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(JobsOnceEnded().empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, PrintExitTest, ::testing::ValuesIn(kEnds),
                         [](const ::testing::TestParamInfo<TEnd>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
