/*
 * Ties the six forms to the program: their design sizes come from static descriptions, readable
 * before the application object exists, while preparing and creating the forms need that object.
 */
#include "app/FormRegistry.h"

#include <QApplication>

#include "app/AppIcon.h"
#include "controls/ElementKinds.h"
#include "forms/Unit1.h"
#include "graphics/Graphics.h"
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
    // The owner of a launch's error box; the box writes in the built-in faces.
    SetLaunchOwner([]() -> QWidget* {
        LoadBuiltInFonts();
        // Read when the box is shown, not at registration, when Form1 does not exist yet.
        return Application ? Application->MainForm() : nullptr;
    });
}

std::vector<desktop::DesignWindow> DesignWindows() {
    std::vector<desktop::DesignWindow> windows;
    // Keeps creation order; the flag is false for a bsNone form, true for other border styles.
    for (const FormDescription* desc :
         {&TForm1::Description(), &TForm2::Description(), &TForm3::Description(), &TForm4::Description(),
          &TForm5::Description(), &TForm6::Description()})
        windows.push_back({QSize(desc->ClientWidth, desc->ClientHeight), desc->BorderStyle != bsNone});
    return windows;
}

void CreateForms() {
    PrepareProgram();
    // Nothing is caught here: if Form3 raises, Form4 to Form6 are not attempted and the caller
    // gets the exception.
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
    Application->CreateForm(Form5);
    Application->CreateForm(Form6);
}
