// The scheduler stopped or killed at each stage of a print, against a real,
// private CUPS scheduler (tests/cups/with_cupsd.sh, one per case so that the
// cases' stalls run side by side). For each: the error the player is shown,
// that the windows kept answering (a window shown during the stall is painted
// and the event loop never stood still for long), the time to the error, and
// the jobs that reach the queue once the scheduler is back: never a blank
// one, and never a page that was reported failed and then prints.

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "graphics/Exception.h"
#include "printing/FormPrint.h"
#include "printing/Printer.h"
#include "tests/unit/PrintTestSupport.h"

namespace {

using namespace print_test;

const char* const kQueue = "kovra_pdf";  // with_cupsd.sh's default queue

struct TFaultCase {
    const char* name;
    TPrintStep step;    // the stage at which the scheduler is hit, the first time it begins
    int signal;         // SIGSTOP (resumed afterwards) or SIGKILL (restarted afterwards)
    const char* error;  // what the print raises; "" when it succeeds
    int jobsAfter;      // jobs in the queue once the scheduler is back, each one a whole page
};

const std::string kTimedOut = "System Error.  Code: 110.\nConnection timed out";
const std::string kReset = "System Error.  Code: 104.\nConnection reset by peer";
const std::string kMayPrint = kTimedOut + "\nThe page may still print";

const TFaultCase kFaultCases[] = {
    {"StoppedBeforeThePrint", TPrintStep::kConnect, SIGSTOP, kTimedOut.c_str(), 0},
    {"StoppedWhileThePageIsSent", TPrintStep::kSendPage, SIGSTOP, kTimedOut.c_str(), 0},
    {"KilledWhileThePageIsSent", TPrintStep::kSendPage, SIGKILL, kReset.c_str(), 0},
    // The page went whole before the stop: it is a job once the scheduler
    // resumes, and the box says so.
    {"StoppedOnceThePageWentWhole", TPrintStep::kConfirmPage, SIGSTOP, kMayPrint.c_str(), 1},
    // Accepted, then silent: accepted is never reported as failed.
    {"StoppedOnceThePageWasAccepted", TPrintStep::kReadFate, SIGSTOP, "printed", 1},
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
            const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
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

// Watches the event loop while a print runs: the longest it stood still, and
// whether a window shown half a second into the print was painted.
class TLoopWatch : public QObject {
public:
    TLoopWatch() {
        window_.resize(200, 100);
        window_.installEventFilter(this);
        ticker_.setInterval(10);
        connect(&ticker_, &QTimer::timeout, this,
                [this] { longestStillMs_ = std::max(longestStillMs_, sinceTick_.restart()); });
        QTimer::singleShot(500, &window_, [this] { window_.show(); });
        sinceTick_.start();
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

class PrintFaultTest : public ::testing::TestWithParam<TFaultCase> {
protected:
    void SetUp() override {
        if (!PrivateSchedulerRuns()) {
            GTEST_SKIP() << "needs the private scheduler of tests/cups/with_cupsd.sh";
        }
        EnsureApplication();
        Shell("cancel -a -x");
    }
    void TearDown() override {
        if (PrivateSchedulerRuns()) {
            kill(SchedulerPid(), SIGCONT);
        }
    }
};

TEST_P(PrintFaultTest, BoxTellsTheTruthAndTheWindowsKeepAnswering) {
    const TFaultCase& c = GetParam();
    const pid_t scheduler = SchedulerPid();
    TPrinter printer;
    bool hit = false;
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
    const std::string error = PrintOutcome(printer, SyntheticFormImage());
    const qint64 tookMs = clock.elapsed();
    ASSERT_TRUE(hit) << "the stage was not met";
    RecordProperty("time_to_answer_ms", int(tookMs));

    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(printer.Printing());
    // One bound of about ten seconds for the stalled stage, not two.
    EXPECT_LT(tookMs, 18000) << "answered after " << tookMs << " ms";
    // The loop turns every few milliseconds; a wait without a hand-back (a
    // library call waiting a second of its own) shows as a second or more.
    EXPECT_LT(watch.LongestStillMs(), 900) << "the windows stood still";
    if (tookMs > 1000) {
        EXPECT_TRUE(watch.Painted()) << "a window shown during the stall was not painted";
    }
    std::printf("%s: answered after %lld ms, event loop still for at most %lld ms\n", c.name,
                static_cast<long long>(tookMs), static_cast<long long>(watch.LongestStillMs()));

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
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) { return info.param.name; });

// A second print asked for while the first waits on a stopped scheduler is
// answered at once with "Printing in progress"; the first goes on on its own
// thread while that box is open, and gives up as alone.
TEST(StalledSchedulerTest, SecondPrintDuringTheStallIsInProgressAndTheFirstGoesOnMeanwhile) {
    if (!PrivateSchedulerRuns()) {
        GTEST_SKIP() << "needs the private scheduler of tests/cups/with_cupsd.sh";
    }
    EnsureApplication();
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
        printer, [] { return SyntheticFormImage(); }, 96,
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
class PrintExitTest : public ::testing::TestWithParam<int> {};

TEST_P(PrintExitTest, EndingWhileThePageIsSentMakesNoJob) {
    if (!PrivateSchedulerRuns()) {
        GTEST_SKIP() << "needs the private scheduler of tests/cups/with_cupsd.sh";
    }
    EnsureApplication();
    Shell("cancel -a -x");
    const int signal = GetParam();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The end comes from the window thread while the page is under way;
        // the print's thread holds the page there until the program is gone.
        Printer()->SetStepHandler([signal](TPrintStep step) {
            if (step == TPrintStep::kSendPage) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [signal] {
                        if (signal) {
                            raise(signal);
                        }
                        std::exit(1);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::seconds(30));
            }
        });
        QEventLoop loop;
        PrintFormImage([] { return SyntheticFormImage(); }, 96, [&](std::exception_ptr) { loop.quit(); });
        loop.exec();
        std::_Exit(3);  // the end did not come inside the print
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (signal) {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
    // Time for a late job to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(JobsOnceEnded().empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, PrintExitTest, ::testing::Values(0, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "Sigterm" : "XServerGone");
                         });

}  // namespace
