#include "ui/Application.h"

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <utility>

#include "desktop/Window.h"
#include "ui/Accessible.h"
#include "graphics/Graphics.h"

TApplication* Application = nullptr;

std::string TitleFromExecutable(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = char(name[i] - 'A' + 'a');
    return name;
}

std::string ErrorReportText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

namespace {

// Receives the posted quit request; the loop stops when it is taken from the queue.
class Quitter : public QObject {
public:
    static constexpr QEvent::Type kQuit = QEvent::Type(QEvent::User + 1);
    bool event(QEvent* event) override {
        if (event->type() != kQuit) return QObject::event(event);
        QCoreApplication::exit(0);
        return true;
    }
};

// Reuses a Qt application that already runs (the tests make one of their own).
std::unique_ptr<QApplication> StartQt(int& argc, char** argv) {
    if (QCoreApplication::instance()) return nullptr;
    // Every window keeps its design in logical pixels and Qt enlarges it by
    // the screen's device pixel ratio, taken as it is: a 120 dpi desktop gives
    // 1.25, not a rounded 1.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    auto qt = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return qt;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : qt_(StartQt(argc, argv)),
      quitter_(std::make_unique<Quitter>()),
      desktop_(std::make_unique<desktop::Group>()) {
    title_ = TitleFromExecutable(QCoreApplication::applicationFilePath().toStdString());
    QCoreApplication::setApplicationName(QString::fromStdString(title_));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kovra.Kovra"));
    Application = this;
    SetFormHost(this);
    UseOnlyBuiltInFonts();   // before any text
    InstallAccessibility();  // nothing is made until an assistive tool asks
}

TApplication::~TApplication() {
    DestroyForms();
    SetFormHost(nullptr);
    if (Application == this) Application = nullptr;
}

void TApplication::Register(TForm* form, void (*clear)(void*), void* reference) {
    forms_.push_back({form, clear, reference});
    desktop_->Add(form->Desktop());
    form->CheckHandlersBound();
    if (form == MainForm()) {
        form->setWindowTitle(QString::fromStdString(title_));  // the taskbar entry shows the title
        form->CreateNativeWindow();  // the main window's native window exists from here on
    }
}

std::vector<TForm*> TApplication::Forms() const {
    std::vector<TForm*> forms;
    for (const Registered& entry : forms_) forms.push_back(entry.form);
    return forms;
}

namespace {
// Runs `then` once the watched window's first frame has been flushed, which
// follows its first paint in the same pass.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QObject* parent, std::function<void()> then) : QObject(parent), then_(std::move(then)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            then_();
            deleteLater();
        });
        return false;
    }

private:
    std::function<void()> then_;
};
}  // namespace

void TApplication::FinishStartUpAfterFirstPaint(TForm* main) {
    // Raising and activating waits for the X server's answer, which would
    // hold the first frame back by most of a millisecond; the window manager
    // puts a new window on top anyway. Another of our windows that is active
    // by then keeps the focus. The other windows load their text when they
    // are first shown: nothing else is done before the player's next click.
    main->installEventFilter(new FirstPaintWatch(main, [this, main] {
        if (!QApplication::activeWindow()) main->BringToFront();
        desktop_->StartUpPainted();
        desktop_->StartUpLoaded();
    }));
}

int TApplication::Run() {
    if (TForm* main = MainForm()) {
        FinishStartUpAfterFirstPaint(main);
        main->MakeVisible();
    }
    if (!terminating_) QApplication::exec();
    desktop_->Stop();
    DestroyForms();
    return 0;
}

void TApplication::Terminate() {
    terminating_ = true;
    QCoreApplication::postEvent(quitter_.get(), new QEvent(Quitter::kQuit));
}

void TApplication::DestroyForms() {
    desktop_->Clear();
    // All windows vanish at once, then go in the reverse of their creation.
    for (const Registered& entry : forms_) entry.form->hide();
    while (!forms_.empty()) {
        const Registered entry = forms_.back();
        forms_.pop_back();
        delete entry.form;
        entry.clear(entry.reference);
    }
}

void TApplication::CloseRequested(TForm& form) {
    if (&form == MainForm()) {
        Terminate();
        return;
    }
    desktop_->Closed(form.Desktop());
}

void TApplication::WindowActivated(TForm& form) { desktop_->Activated(form.Desktop()); }

void TApplication::WindowStateChanged(TForm& form) { desktop_->StateChanged(form.Desktop()); }

void TApplication::HandleException(const std::exception& error) {
    QPointer<QWidget> before = QApplication::activeWindow();
    LoadBuiltInFonts();  // the box's text
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                    QString::fromStdString(ErrorReportText(error.what())), QMessageBox::Ok, before);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    desktop_->ErrorBoxClosed(before.data());
}
