#pragma once
// The application object: owner of the six windows from start-up to exit,
// the message loop, the program's title and the default error report.

#include <QApplication>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "desktop/Group.h"
#include "ui/FormHost.h"
#include "ui/TForm.h"

// The title rule: the program file's name without its folder and from its
// first "." on, every character after the first in lower case.
std::string TitleFromExecutable(const std::string& path);

// What the error report shows: the message, with a full stop appended when it
// is not empty and its last character sorts after ".".
std::string ErrorReportText(const std::string& message);

class TApplication : public FormHost {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize() {}
    // The reference is set before the window is built, as handlers of windows
    // built later may name it; the first window made becomes the main window.
    template <class Form>
    void CreateForm(Form*& reference);
    // Shows the main window and runs the message loop until Terminate; the
    // main window is raised and activated once its first frame is out.
    int Run();
    // Posts the request to end; the calling handler runs on to its end.
    void Terminate();

    const std::string& Title() const { return title_; }
    TForm* MainForm() const override { return forms_.empty() ? nullptr : forms_.front().form; }
    std::vector<TForm*> Forms() const;

    void CloseRequested(TForm& form) override;
    void WindowActivated(TForm& form) override;
    void WindowStateChanged(TForm& form) override;
    void HandleException(const std::exception& error) override;

private:
    struct Registered {
        TForm* form;
        void (*clear)(void*);  // sets the registry reference back to null
        void* reference;
    };
    void Register(TForm* form, void (*clear)(void*), void* reference);
    void DestroyForms();
    void FinishStartUpAfterFirstPaint(TForm* main);

    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<QObject> quitter_;
    std::string title_;
    std::vector<Registered> forms_;
    std::unique_ptr<desktop::Group> desktop_;  // the windows together on the desktop
    bool terminating_ = false;
};

extern TApplication* Application;

template <class Form>
void TApplication::CreateForm(Form*& reference) {
    void* memory = ::operator new(sizeof(Form));
    reference = static_cast<Form*>(memory);
    try {
        new (memory) Form();
    } catch (...) {
        ::operator delete(memory);
        reference = nullptr;
        throw;
    }
    Register(
        reference, [](void* ref) { *static_cast<Form**>(ref) = nullptr; }, &reference);
}
