// The longest time the event loop stands still: while the program starts (from the loop's start
// until the other windows have loaded and the desktop has settled), and while a framed secondary
// window (Fly) is shown for the first time, hidden and shown again. A thread of its own posts a
// stamped event to the window thread every millisecond; how late each is taken from the queue is
// how long the loop stood still before it. Prints "start_stall_us N" and "show_stall_us N".
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/FormRegistry.h"
#include "bench/BenchProbe.h"
#include "ui/Application.h"

namespace {

class Stamp : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 77);
    explicit Stamp(long long postedNs) : QEvent(kType), postedNs(postedNs) {}
    long long postedNs;
};

// Takes the stamps on the window thread and keeps the longest wait of the phase under way.
class StallMeter : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != Stamp::kType) return QObject::event(event);
        inFlight_ = false;
        longestNs_ = std::max(longestNs_, bench::MonotonicNs() - static_cast<Stamp*>(event)->postedNs);
        return true;
    }
    long long TakeLongestUs() { return std::exchange(longestNs_, 0) / 1000; }
    // One stamp at a time: a stamp that waits stands for the whole stand-still.
    bool Post() {
        if (inFlight_.exchange(true)) return false;
        QCoreApplication::postEvent(this, new Stamp(bench::MonotonicNs()));
        return true;
    }

private:
    std::atomic<bool> inFlight_{false};
    long long longestNs_ = 0;
};

// How long the desktop is given to settle after the first frame, and between the steps.
constexpr int kSettleMs = 1500;
constexpr int kStepMs = 700;

}  // namespace

int main(int, char** argv) {
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    Application->Initialize();
    CreateForms();
    StallMeter meter;
    std::atomic<bool> running{true};
    std::thread poster([&] {
        while (running) {
            meter.Post();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    TForm* fly = Application->Forms().at(3);
    QTimer::singleShot(kSettleMs, [&] {
        bench::Report("start_stall_us", meter.TakeLongestUs());
        fly->Show();
        QTimer::singleShot(kStepMs, [&] {
            fly->Close();
            QTimer::singleShot(kStepMs / 2, [&] {
                fly->Show();
                QTimer::singleShot(kStepMs, [&] {
                    bench::Report("show_stall_us", meter.TakeLongestUs());
                    std::fflush(stdout);
                    Application->Terminate();
                });
            });
        });
    });
    const int code = Application->Run();
    running = false;
    poster.join();
    return code;
}
