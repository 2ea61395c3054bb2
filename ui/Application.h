#pragma once
// The application object: owner of the six windows from start-up to exit,
// the message loop, the program's title and the default error report.

#include <QApplication>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ui/FormHost.h"
#include "ui/TForm.h"

// The title rule: the program file's name without its folder and from its
// first "." on, every character after the first in lower case.
std::string TitleFromExecutable(const std::string& path);

// What the error report shows: the message, with a full stop appended when it
// is not empty and its last character sorts after ".".
std::string ErrorReportText(const std::string& message);

// Which of `candidates` lies on top: the last of them in the desktop's
// stacking order (bottom to top); among those the desktop does not list, the
// one most recently active (`recent`, oldest first). Empty when there is no candidate.
std::optional<WId> TopmostOf(const std::vector<WId>& candidates, const std::vector<WId>& stacking,
                             const std::vector<WId>& recent);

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
    // Hides the shown windows, remembering their order in `stacking` (bottom to top).
    void MinimiseProgram(const std::vector<WId>& stacking);
    // Activates the topmost of the shown windows.
    void ActivateTopmostWindow();
    void RestoreProgram();
    // Activates the window and keeps it active against the window manager's own activations of the
    // main window until the player presses a key or a button.
    void HoldActive(TForm* form);

    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<QObject> quitter_;
    std::string title_;
    std::vector<Registered> forms_;
    std::vector<TForm*> hiddenByMinimise_;       // bottom to top
    std::vector<TForm*> recentlyActive_;         // oldest first
    std::vector<WId> stackingWhenActivated_;     // as it was when a window of ours was last activated
    std::vector<WId> stackingBeforeEntryClick_;  // for a minimise by the taskbar entry
    TForm* heldActive_ = nullptr;  // given the keyboard by the program, until the player presses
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
