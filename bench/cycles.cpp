// bench_cycles CYCLES: the program's start-up path (as app/main.cpp), then, 300 ms after the first
// frame, CYCLES times: the five other windows shown one after another, each once the one before has
// painted, then closed as the player closes them. For the first two cycles it prints the sum of the
// times from a showing to that window's first frame ("show1_us", "show2_us"). After the first
// cycle, the tenth and the last it prints the resident memory (VmRSS, its anonymous part, and PSS
// from smaps_rollup, in KiB) and the bytes of the pictures the program holds: memory that grows
// from cycle to cycle is something kept once per showing.
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/FormRegistry.h"
#include "bench/BenchProbe.h"
#include "bench/Pictures.h"
#include "ui/Application.h"

namespace {

long ProcField(const char* file, const char* field) {
    std::ifstream in(file);
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return value;
}

std::size_t PictureBytesHeld() {
    std::size_t bytes = 0;
    for (TForm* form : Application->Forms()) bytes += bench::DecodedPictureBytes(*form);
    return bytes;
}

void ReportMemory(int cycle) {
    std::printf("cycle %d rss_kib %ld anon_kib %ld pss_kib %ld hwm_kib %ld pictures_bytes %zu\n", cycle,
                ProcField("/proc/self/status", "VmRSS:"), ProcField("/proc/self/status", "RssAnon:"),
                ProcField("/proc/self/smaps_rollup", "Pss:"), ProcField("/proc/self/status", "VmHWM:"),
                PictureBytesHeld());
    std::fflush(stdout);
}

// Counts the paints of the windows shown in a cycle; once each has painted, `done` runs.
class PaintWatch : public QObject {
public:
    PaintWatch(std::vector<TForm*> forms, std::function<void()> done)
        : forms_(std::move(forms)), done_(std::move(done)) {
        for (TForm* form : forms_) form->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && painted_.insert(watched).second &&
            painted_.size() == forms_.size()) {
            for (TForm* form : forms_) form->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                done_();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::vector<TForm*> forms_;
    std::set<QObject*> painted_;
    std::function<void()> done_;
};

// Shows the windows one after another, each once the one before has painted, as a player opens
// them, adding up the times from each showing to its first frame.
void ShowInTurn(std::vector<TForm*> forms, std::size_t next, std::shared_ptr<long long> waitedNs,
                std::function<void()> done) {
    if (next == forms.size()) {
        done();
        return;
    }
    TForm* form = forms[next];
    const long long shownNs = bench::MonotonicNs();
    new PaintWatch({form}, [=] {
        *waitedNs += bench::MonotonicNs() - shownNs;
        ShowInTurn(forms, next + 1, waitedNs, done);
    });
    form->Show();
}

void Cycle(int cycle, int cycles) {
    std::vector<TForm*> others;
    for (TForm* form : Application->Forms())
        if (form != Application->MainForm()) others.push_back(form);
    auto waitedNs = std::make_shared<long long>(0);
    ShowInTurn(others, 0, waitedNs, [others, cycle, cycles, waitedNs] {
        if (cycle <= 2) std::printf("show%d_us %lld\n", cycle, *waitedNs / 1000);
        for (TForm* form : others) form->Close();
        // The closes reach the window manager first; then the next cycle.
        QTimer::singleShot(20, [cycle, cycles] {
            if (cycle == 1 || cycle == 10 || cycle == cycles) ReportMemory(cycle);
            if (cycle < cycles)
                Cycle(cycle + 1, cycles);
            else
                Application->Terminate();
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 100;
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    try {
        Application->Initialize();
        CreateForms();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_cycles: %s\n", error.what());
        return 1;
    }
    // The first cycle starts once the start-up's own work after the first frame is surely done.
    new bench::FirstFrameProbe(Application->MainForm(), [cycles] {
        QTimer::singleShot(300, [cycles] {
            ReportMemory(0);
            Cycle(1, cycles);
        });
    });
    return Application->Run();
}
