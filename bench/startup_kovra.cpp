// The program's real start-up path (the same calls as app/main.cpp), timed to
// the main menu's first frame. It prints that time and the peak resident
// memory at that moment, then the time and CPU time until the program is idle
// (the event loop about to wait with nothing left to do); with --all-windows it instead
// shows the other five windows and prints the peak once each of them has been painted.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/FormRegistry.h"
#include "bench/BenchProbe.h"
#include "bench/Pictures.h"
#include "ui/Application.h"

namespace {

std::size_t AllDecodedBytes() {
    std::size_t bytes = 0;
    for (TForm* form : Application->Forms()) bytes += bench::DecodedPictureBytes(*form);
    return bytes;
}

// Bytes of the window surfaces of the shown windows beyond the main menu's.
std::size_t ExtraSurfaceBytes() {
    std::size_t bytes = 0;
    for (TForm* form : Application->Forms())
        if (form != Application->MainForm() && form->Visible())
            bytes += std::size_t(form->width()) * std::size_t(form->height()) * 4;
    return bytes;
}

void Finish() {
    std::fflush(stdout);
    Application->Terminate();
}

void ShowTheOthers() {
    std::vector<TForm*> others;
    for (TForm* form : Application->Forms())
        if (form != Application->MainForm()) others.push_back(form);
    auto pending = std::make_shared<int>(int(others.size()));
    if (*pending == 0) {
        Finish();
        return;
    }
    for (TForm* form : others) {
        new bench::FirstFrameProbe(form, [pending] {
            if (--*pending > 0) return;
            bench::Report("hwm_all_kib", bench::PeakResidentKiB());
            bench::Report("decoded_all_bytes", (long long)AllDecodedBytes());
            bench::Report("extra_surface_bytes", (long long)ExtraSurfaceBytes());
            bench::Report("windows", (long long)Application->Forms().size());
            Finish();
        });
        form->Show();
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::ProcessStartNs();
    bench::Mark("t_main_us");
    const bool allWindows = argc > 1 && std::strcmp(argv[1], "--all-windows") == 0;
    int qtArgc = 1;  // the program reads no arguments: Qt sees none either
    TApplication application(qtArgc, argv);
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
        [allWindows] {
            const long long firstFrameNs = bench::MonotonicNs() - bench::ProcessStartNs();
            bench::Report("first_frame_us", firstFrameNs / 1000);
            bench::Report("hwm_startup_kib", bench::PeakResidentKiB());
            bench::Report("decoded_startup_bytes", (long long)AllDecodedBytes());
            if (allWindows) {
                ShowTheOthers();
                return;
            }
            bench::WhenIdle([] { return true; },
                            [] {
                                bench::ReportIdle();
                                Finish();
                            });
        },
        true);
    return Application->Run();
}
