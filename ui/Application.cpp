#include "ui/Application.h"

#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

#include "graphics/Graphics.h"
#include "ui/X11Desktop.h"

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

// Tells of every key or button the player presses in one of the program's windows.
class InputWatch : public QObject {
public:
    InputWatch(QObject* owner, std::function<void()> pressed)
        : QObject(owner), pressed_(std::move(pressed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) pressed_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> pressed_;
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
    : qt_(StartQt(argc, argv)), quitter_(std::make_unique<Quitter>()) {
    title_ = TitleFromExecutable(QCoreApplication::applicationFilePath().toStdString());
    QCoreApplication::setApplicationName(QString::fromStdString(title_));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kovra.Kovra"));
    Application = this;
    SetFormHost(this);
}

TApplication::~TApplication() {
    DestroyForms();
    SetFormHost(nullptr);
    if (Application == this) Application = nullptr;
}

void TApplication::Register(TForm* form, void (*clear)(void*), void* reference) {
    forms_.push_back({form, clear, reference});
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
// Runs `then` once, `delayMs` after the watched window's first paint (zero:
// once that frame has been flushed, which follows the paint in the same pass).
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QObject* parent, int delayMs, std::function<void()> then)
        : QObject(parent), delayMs_(delayMs), then_(std::move(then)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        watched->removeEventFilter(this);
        QTimer::singleShot(delayMs_, this, [this] {
            then_();
            deleteLater();
        });
        return false;
    }

private:
    int delayMs_;
    std::function<void()> then_;
};

// A window shown before the other windows finish loading loads at its
// showing, so this only has to let the main menu's frame reach the screen
// undelayed.
constexpr int kLoadDelayMs = 50;
}  // namespace

void TApplication::FinishStartUpAfterFirstPaint(TForm* main) {
    // Raising and activating waits for the X server's answer, which would
    // hold the first frame back by most of a millisecond; the window manager
    // puts a new window on top anyway. Another of our windows that is active
    // by then keeps the focus.
    main->installEventFilter(new FirstPaintWatch(main, 0, [main] {
        if (!QApplication::activeWindow()) main->BringToFront();
        // A window manager that does not tell its frame before a mapping
        // shows it on a window hidden behind the main menu, before the player
        // opens a framed one.
        x11::ProbeFrameExtents(WindowMotifHints(bsDialog, biSystemMenu, false), main);
    }));
    main->installEventFilter(new FirstPaintWatch(main, kLoadDelayMs, [this] {
        for (TForm* form : Forms()) form->EnsureLoaded();
        // A connection of its own to the X server: made after the first frame, not before it.
        x11::WatchPagerRequests();
    }));
}

int TApplication::Run() {
    // Once the player has used the restored windows, the main window is theirs to activate.
    // Owned by the application object, so that the watch ends with it (Qt drops a destroyed filter).
    qApp->installEventFilter(new InputWatch(quitter_.get(), [this] { heldActive_ = nullptr; }));
    if (TForm* main = MainForm()) {
        FinishStartUpAfterFirstPaint(main);
        main->MakeVisible();
    }
    if (!terminating_) QApplication::exec();
    x11::StopWatchingPagerRequests();
    DestroyForms();
    return 0;
}

void TApplication::Terminate() {
    terminating_ = true;
    QCoreApplication::postEvent(quitter_.get(), new QEvent(Quitter::kQuit));
}

void TApplication::DestroyForms() {
    recentlyActive_.clear();
    heldActive_ = nullptr;
    // All windows vanish at once, then go in the reverse of their creation.
    for (const Registered& entry : forms_) entry.form->hide();
    while (!forms_.empty()) {
        const Registered entry = forms_.back();
        forms_.pop_back();
        delete entry.form;
        entry.clear(entry.reference);
    }
}

std::optional<WId> TopmostOf(const std::vector<WId>& candidates, const std::vector<WId>& stacking,
                             const std::vector<WId>& recent) {
    auto candidate = [&](WId id) {
        return std::find(candidates.begin(), candidates.end(), id) != candidates.end();
    };
    for (const std::vector<WId>* order : {&stacking, &recent}) {
        const auto top = std::find_if(order->rbegin(), order->rend(), candidate);
        if (top != order->rend()) return *top;
    }
    if (candidates.empty()) return std::nullopt;
    return candidates.back();
}

void TApplication::CloseRequested(TForm& form) {
    if (&form == MainForm()) {
        Terminate();
        return;
    }
    const bool wasActive = form.isActiveWindow();
    form.Hide();
    // Some window managers give the focus to the main window even when another
    // of ours lies above it: the program chooses the next window itself.
    if (wasActive) ActivateTopmostWindow();
}

void TApplication::WindowActivated(TForm& form) {
    TForm* before = recentlyActive_.empty() ? nullptr : recentlyActive_.back();
    std::erase(recentlyActive_, &form);
    recentlyActive_.push_back(&form);
    std::vector<WId> stackingBefore = std::exchange(stackingWhenActivated_, x11::StackingOrder());
    // The taskbar entry is the main window's: a taskbar asks the window manager to activate it when
    // another window of the program is active. The program's entry then minimises the program, as it
    // does when the main window is active. The window manager's own activations come unasked.
    const bool askedByPager = x11::TakePagerRequest(MainForm());
    if (&form == MainForm() && askedByPager && before && before != &form && before->isVisible()) {
        // The window manager has raised the main window already: the windows go back in the order
        // they had before the click. The window that was active lies on top: a window manager that
        // focuses a clicked window before raising it lists the old order at its activation.
        std::erase(stackingBefore, before->winId());
        stackingBefore.push_back(before->winId());
        stackingBeforeEntryClick_ = std::move(stackingBefore);
        form.showMinimized();
        return;
    }
    // After a restore the window manager activates the main window, before the window that was on
    // top and (xfwm4) once more after it, and now and then after an error box: the window the program
    // gave the keyboard to is asked for again each time. A key or button
    // pressed since, also one the window manager took for itself (Alt+Tab, a click that focuses a
    // window before the window hears of it), makes this activation the player's.
    if (heldActive_ && x11::TakePress().value_or(false)) heldActive_ = nullptr;
    if (heldActive_ && &form == MainForm() && heldActive_ != MainForm() && heldActive_->isVisible())
        heldActive_->BringToFront();
}

void TApplication::ActivateTopmostWindow() {
    std::vector<WId> shown, recent;
    for (TForm* form : Forms())
        if (form->isVisible() && !(form->windowState() & Qt::WindowMinimized)) shown.push_back(form->winId());
    for (TForm* form : recentlyActive_) recent.push_back(form->winId());
    const std::optional<WId> top = TopmostOf(shown, x11::StackingOrder(), recent);
    if (!top) return;
    for (TForm* form : Forms())
        if (form->winId() == *top) form->BringToFront();
}

void TApplication::WindowStateChanged(TForm& form) {
    const bool minimised = form.windowState() & Qt::WindowMinimized;
    if (&form == MainForm()) {
        if (minimised)
            MinimiseProgram(stackingBeforeEntryClick_.empty() ? x11::StackingOrder()
                                                              : std::exchange(stackingBeforeEntryClick_, {}));
        else
            RestoreProgram();
        return;
    }
    // A secondary window has no taskbar entry of its own: a window manager
    // that iconifies one anyway minimises the whole program instead.
    if (minimised) {
        QTimer::singleShot(0, &form, [this, &form] {
            form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
            if (TForm* main = MainForm()) main->showMinimized();
        });
    }
}

void TApplication::MinimiseProgram(const std::vector<WId>& stacking) {
    heldActive_ = nullptr;
    if (!hiddenByMinimise_.empty()) return;
    auto depth = [&](TForm* form) {
        const auto found = std::find(stacking.begin(), stacking.end(), form->winId());
        return found - stacking.begin();
    };
    for (TForm* form : Forms())
        if (form == MainForm() || form->isVisible()) hiddenByMinimise_.push_back(form);
    std::stable_sort(hiddenByMinimise_.begin(), hiddenByMinimise_.end(),
                     [&](TForm* a, TForm* b) { return depth(a) < depth(b); });
    for (TForm* form : hiddenByMinimise_)
        if (form != MainForm()) form->Hide();
}

void TApplication::RestoreProgram() {
    if (hiddenByMinimise_.empty()) return;
    const std::vector<TForm*> order = std::move(hiddenByMinimise_);
    hiddenByMinimise_.clear();
    for (TForm* form : order)
        if (form != MainForm()) form->MakeVisible();
    for (TForm* form : order) form->raise();
    x11::TakePagerRequest(MainForm());  // the restoring click's request is the restore's own
    HoldActive(order.back());
}

void TApplication::HoldActive(TForm* form) {
    form->BringToFront();
    x11::TakePress();  // the press that led here (the restoring click, the box's OK) is not the player's next
    heldActive_ = form;
}

void TApplication::HandleException(const std::exception& error) {
    QPointer<QWidget> before = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                    QString::fromStdString(ErrorReportText(error.what())), QMessageBox::Ok, before);
    box.setWindowModality(Qt::ApplicationModal);
    x11::SetSkipTaskbar(&box);  // the program's one taskbar entry stays its only one
    box.exec();
    // The window manager may pick another window once the box has gone, also after the program's
    // request (xfwm4 now and then gives the main window the keyboard then): until the player presses
    // a key or button, an activation of the main window brings that window back, as after a restore.
    if (auto* form = dynamic_cast<TForm*>(before.data()); form && form->isVisible()) {
        HoldActive(form);
    } else if (before && before->isVisible()) {
        before->raise();
        before->activateWindow();
    } else {
        ActivateTopmostWindow();
    }
}
