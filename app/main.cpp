// The program entry: builds the six windows hidden, in their fixed order,
// shows the main menu and runs until the program is asked to end.
#include <QMessageBox>
#include <cstdio>

#include "app/FormRegistry.h"
#include "shell/ShellExecute.h"
#include "ui/Application.h"
#include "desktop/DisplayChoice.h"
#include "graphics/Graphics.h"

namespace {
void ReportStartupFailure(const std::exception& error) {
    std::fprintf(stderr, "kovra: %s\n", error.what());
    LoadBuiltInFonts();
    QMessageBox::critical(nullptr, QString::fromStdString(Application->Title()),
                          QString::fromStdString(ErrorReportText(error.what())));
}
}  // namespace

int main(int argc, char** argv) {
    if (const auto problem = PrepareDisplay(DesignWindows())) {
        std::fprintf(stderr, "kovra: %s\n", problem->c_str());
        return 1;
    }
    TApplication application(argc, argv);
    ForgetChosenPlatform();
    try {
        Application->Initialize();
        CreateForms();
    } catch (const std::exception& error) {
        ReportStartupFailure(error);
        return 1;
    }
    const int code = Application->Run();
    // With every window gone, a simulator that could not start after all is still reported.
    shell::ReportFailedStarts();
    return code;
}
