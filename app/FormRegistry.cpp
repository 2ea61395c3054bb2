/*
 * Does the set-up the windows rely on, then builds them through the global application object,
 * which must exist before CreateForms runs.
 */
#include "app/FormRegistry.h"

#include <QApplication>

#include "app/AppIcon.h"
#include "controls/ElementKinds.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "shell/FmxUtils.h"
#include "ui/Application.h"

void PrepareProgram() {
    RegisterElementKinds();
    QApplication::setWindowIcon(ProgramIcon());
    // The main window is looked up when the lambda runs, so this can be set before Form1 exists.
    SetLaunchOwner([]() -> QWidget* { return Application ? Application->MainForm() : nullptr; });
}

void CreateForms() {
    PrepareProgram();
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
    Application->CreateForm(Form5);
    Application->CreateForm(Form6);
}
