// The program entry: builds the six windows hidden, in their fixed order,
// shows the main menu and runs until the program is asked to end.
#include <QMessageBox>
#include <cstdio>

#include "app/Application.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"

namespace {
void ReportStartupFailure(const std::exception& error) {
    std::fprintf(stderr, "kovra: %s\n", error.what());
    QMessageBox::critical(nullptr, QString::fromStdString(Application->Title()),
                          QString::fromStdString(ErrorReportText(error.what())));
}
}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Application->CreateForm(Form3);
        Application->CreateForm(Form4);
        Application->CreateForm(Form5);
        Application->CreateForm(Form6);
    } catch (const std::exception& error) {
        ReportStartupFailure(error);
        return 1;
    }
    return Application->Run();
}
