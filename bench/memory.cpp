// bench_memory CYCLES: the program's memory with use. It starts as
// app/main.cpp does and, once the main menu is up and the program idle,
// reports its memory ("menu_"). Then, CYCLES + 1 times, it shows the five
// other windows as the player's clicks do (the main menu's spheres, the Fly
// window's buttons), waits until each has been painted and the program is idle
// again, reports its memory ("cN_", N from 0), and closes the five as their
// close boxes do. With each report come the exact bytes of that moment: one
// copy of each picture held, at its own size, and the shown windows'
// surfaces (bench/Pictures.h).
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FormRegistry.h"
#include "bench/BenchProbe.h"
#include "bench/Pictures.h"
#include "desktop/DisplayChoice.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "ui/Application.h"

namespace {

int cycles = 100;

void Report(const std::string& prefix) {
    bench::ReportMemory(prefix.c_str());
    long long exact = 0;
    for (TForm* form : Application->Forms())
        exact += (long long)(bench::ExactPictureBytes(*form) + bench::SurfaceBytes(*form));
    bench::Report((prefix + "exact_bytes").c_str(), exact);
}

// The player's clicks, in the order a player reaches each window.
const std::vector<std::function<void()>>& Clicks() {
    static const std::vector<std::function<void()>> clicks = {
        [] { Form1->Image2Click(nullptr); }, [] { Form1->Image4Click(nullptr); },
        [] { Form1->Image5Click(nullptr); }, [] { Form4->SpeedButton1Click(nullptr); },
        [] { Form4->SpeedButton3Click(nullptr); }};
    return clicks;
}

const std::vector<TForm*>& Others() {
    static const std::vector<TForm*> others = {Form2, Form3, Form4, Form5, Form6};
    return others;
}

void Cycle(int cycle);

// Runs `step` once the event loop has nothing left to do, outside the loop's own signal.
void WhenIdleThen(std::function<void()> step) {
    bench::WhenIdle([] { return true; }, [step = std::move(step)] { QTimer::singleShot(0, qApp, step); });
}

void CloseAndGoOn(int cycle) {
    for (TForm* form : Others()) form->Close();
    WhenIdleThen([cycle] { Cycle(cycle + 1); });
}

void Cycle(int cycle) {
    if (cycle > cycles) {
        std::fflush(stdout);
        Application->Terminate();
        return;
    }
    auto pending = std::make_shared<int>(int(Others().size()));
    for (TForm* form : Others())
        new bench::FirstFrameProbe(form, [pending, cycle] {
            if (--*pending > 0) return;
            WhenIdleThen([cycle] {
                Report("c" + std::to_string(cycle) + "_");
                CloseAndGoOn(cycle);
            });
        });
    for (const auto& click : Clicks()) click();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) cycles = std::max(1, std::atoi(argv[1]));
    if (const auto problem = PrepareDisplay(DesignWindows())) {
        std::fprintf(stderr, "bench_memory: %s\n", problem->c_str());
        return 1;
    }
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    ForgetChosenPlatform();
    try {
        Application->Initialize();
        CreateForms();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_memory: %s\n", error.what());
        return 1;
    }
    new bench::FirstFrameProbe(Application->MainForm(), [] {
        bench::WhenIdle([] { return true; },
                        [] {
                            Report("menu_");
                            QTimer::singleShot(0, qApp, [] { Cycle(0); });
                        });
    });
    return Application->Run();
}
