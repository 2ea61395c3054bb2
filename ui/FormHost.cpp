#include "ui/FormHost.h"

#include <QDebug>
#include <QTimer>
#include <string>

#include "graphics/Exception.h"
#include "ui/TForm.h"

namespace {

class StandaloneHost : public FormHost {
public:
    TForm* MainForm() const override { return nullptr; }
    void CloseRequested(TForm& form) override { form.Hide(); }
    void WindowStateChanged(TForm&) override {}
    void HandleException(const std::exception& error) override { qWarning("kovra: %s", error.what()); }
};

// Not owned: whoever sets it must reset it before the host dies.
FormHost* host = nullptr;

}  // namespace

FormHost* CurrentFormHost() {
    static StandaloneHost standalone;
    return host ? host : &standalone;
}

void SetFormHost(FormHost* newHost) { host = newHost; }

void ReportError(const std::exception& error, bool deferred) {
    if (!deferred) {
        CurrentFormHost()->HandleException(error);
        return;
    }
    // A modal box must not open inside a paint; the copy outlives the error.
    const std::string message = error.what();
    // Needs a running event loop, and looks up the host when the timer fires.
    QTimer::singleShot(0, [message] { CurrentFormHost()->HandleException(Exception(message)); });
}
