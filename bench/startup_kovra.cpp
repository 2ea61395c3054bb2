// The program's real start-up path (the same calls as app/main.cpp), timed to
// the main menu's first frame by its own clock (bench_frame_watch times it
// from outside). Once the program is idle (the event loop about to wait with
// nothing left to do) it prints the time and CPU time to that moment, its memory
// and the exact bytes of its pictures and window surfaces, and ends.
#include <cstdio>

#include "app/FormRegistry.h"
#include "bench/BenchProbe.h"
#include "bench/Pictures.h"
#include "desktop/DisplayChoice.h"
#include "ui/Application.h"

namespace {

void ReportIdleAndMemory() {
    bench::ReportIdle();
    bench::ReportMemory();
    long long pictures = 0, surfaces = 0;
    for (TForm* form : Application->Forms()) {
        pictures += (long long)bench::ExactPictureBytes(*form);
        surfaces += (long long)bench::SurfaceBytes(*form);
    }
    bench::Report("decoded_startup_bytes", pictures);
    bench::Report("surface_bytes", surfaces);
    std::fflush(stdout);
    Application->Terminate();
}

}  // namespace

int main(int, char** argv) {
    bench::ProcessStartNs();
    bench::Mark("t_main_us");
    if (const auto problem = PrepareDisplay(DesignWindows())) {
        std::fprintf(stderr, "startup_kovra: %s\n", problem->c_str());
        return 1;
    }
    int qtArgc = 1;  // the program reads no arguments: Qt sees none either
    TApplication application(qtArgc, argv);
    ForgetChosenPlatform();
    bench::Mark("t_qt_us");
    try {
        Application->Initialize();
        CreateForms();
        bench::Mark("t_built_us");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "startup_kovra: %s\n", error.what());
        return 1;
    }
    new bench::FirstFrameProbe(
        Application->MainForm(),
        [] {
            bench::Mark("first_frame_us");
            bench::WhenIdle([] { return true; }, ReportIdleAndMemory);
        },
        true);
    return Application->Run();
}
