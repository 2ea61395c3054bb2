#pragma once
// What a window asks of whoever owns the set of windows: the application
// object in the program, a recording stand-in in tests.

#include <exception>

class TForm;

class FormHost {
public:
    virtual ~FormHost() = default;
    virtual TForm* MainForm() const = 0;
    // The player closed `form` (close box, window menu, keyboard command).
    virtual void CloseRequested(TForm& form) = 0;
    // `form` became the active window.
    virtual void WindowActivated(TForm&) {}
    // The desktop minimised or restored `form`.
    virtual void WindowStateChanged(TForm& form) = 0;
    // An error escaped a handler, or a paint; show it and go on.
    virtual void HandleException(const std::exception& error) = 0;
};

// Without a host, closing a window hides it and errors are only logged.
FormHost* CurrentFormHost();
void SetFormHost(FormHost* host);

// Reports `error` to the host now, or, from inside a paint, once the paint is over.
void ReportError(const std::exception& error, bool deferred);
