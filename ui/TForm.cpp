#include "ui/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "graphics/Exception.h"
#include "ui/ElementFactory.h"
#include "ui/FocusOrder.h"
#include "ui/FormHost.h"
#include "ui/Screen.h"
#include "ui/X11Desktop.h"

namespace {

// The window's own settings in the shape every element has.
ElementDesc HeaderAsElement(const FormDescription& desc) {
    ElementDesc header;
    header.Name = desc.Name;
    header.Left = desc.Left;
    header.Top = desc.Top;
    header.Width = desc.ClientWidth;
    header.Height = desc.ClientHeight;
    header.ParentFont = false;
    header.Font = desc.Font;
    header.ParentColor = false;
    header.Color = desc.Color;
    return header;
}

void ForEachControl(const TWinControl* container, const std::function<void(TControl&)>& visit) {
    for (const auto& control : container->Controls()) {
        visit(*control);
        if (auto* nested = dynamic_cast<const TWinControl*>(control.get())) ForEachControl(nested, visit);
    }
}

// The screen that holds most of the active window, if there is one.
std::optional<QRect> ActiveWindowScreen() {
    const QWidget* active = QApplication::activeWindow();
    if (!active || !active->screen()) return std::nullopt;
    return PlacingRect(active->screen());
}

// How often, and how far apart, a window manager that is still framing a
// mapped window is looked at again.
constexpr int kMappingChecks = 25;
constexpr int kMappingCheckMs = 10;
// How often a window without a frame that a window manager has moved looks
// whether the move is over, and for how long.
constexpr int kHomingMs = 100;
constexpr int kHomingTries = 300;

}  // namespace

QPoint CenteredPosition(const QRect& screen, const QSize& outer) {
    const int left = (screen.width() - outer.width()) / 2;
    const int top = (screen.height() - outer.height()) / 2;
    return screen.topLeft() + QPoint(std::max(left, 0), std::max(top, 0));
}

QPoint FirstShowingPosition(const QRect& primary, const QSize& outer, const std::vector<QRect>& screens,
                            const std::optional<QRect>& activeScreen) {
    const QPoint onPrimary = CenteredPosition(primary, outer);
    if (!activeScreen) return onPrimary;
    // The screen the window would lie on: the one that holds its top-left corner.
    const auto holding = std::find_if(screens.begin(), screens.end(),
                                      [&](const QRect& screen) { return screen.contains(onPrimary); });
    const QRect lying = holding == screens.end() ? primary : *holding;
    return lying == *activeScreen ? onPrimary : CenteredPosition(*activeScreen, outer);
}

// The design is kept in logical pixels at every density: Qt enlarges all of
// it by the screen's device pixel ratio where pixels are made.
TForm::TForm(const FormDescription& desc)
    : TWinControl(HeaderAsElement(desc), nullptr),
      caption_(desc.Caption),
      className_(desc.ClassName),
      borderStyle_(desc.BorderStyle),
      borderIcons_(desc.BorderIcons),
      position_(desc.Position),
      designPixelsPerInch_(desc.PixelsPerInch),
      autoSize_(desc.AutoSize) {
    SetWindowStyle(desc);
    homing_.callOnTimeout(this, [this] { GoHome(); });
    AddElements(this, desc.Elements);
    setFixedSize(desc.ClientWidth, desc.ClientHeight);
    LayOut(this);
    if (autoSize_) FitToElements();
}

void TForm::EnsureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    ForEachControl(this, [](TControl& control) { control.Loaded(); });
    if (autoSize_) FitToElements();  // sized labels may widen the extent
}

void TForm::SetWindowStyle(const FormDescription& desc) {
    Qt::WindowFlags flags;
    if (desc.BorderStyle == bsNone) {
        flags = Qt::Window | Qt::FramelessWindowHint;
    } else {
        // A fixed dialog frame: a title bar, no minimise or maximise box. The
        // window type stays normal: window managers push dialog-type windows
        // back onto the screen at every mapping, which would lose the place
        // where the player left a window wider than the screen.
        flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (desc.BorderIcons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    setWindowFlags(flags);
    setWindowTitle(QString::fromUtf8(desc.Caption.data(), qsizetype(desc.Caption.size())));
}

void TForm::AddElements(TWinControl* parent, const std::vector<ElementDesc>& elements) {
    for (const ElementDesc& element : elements) {
        TControl* control = parent->InsertControl(CreateElement(element, parent));
        if (auto* container = dynamic_cast<TWinControl*>(control)) AddElements(container, element.Elements);
    }
}

void TForm::LayOut(TWinControl* container) {
    for (const auto& control : container->Controls()) {
        if (control->Align() == alClient) control->SetBounds(container->AlignRect());
        if (auto* nested = dynamic_cast<TWinControl*>(control.get())) LayOut(nested);
    }
}

void TForm::FitToElements() {
    if (Controls().empty()) return;
    QRect extent;
    for (const auto& control : Controls()) extent |= control->BoundsRect();
    for (const auto& control : Controls())
        control->SetBounds(control->BoundsRect().translated(-extent.topLeft()));
    setFixedSize(extent.size());
}

void TForm::BindHandlers(const HandlerTable& handlers) {
    ForEachControl(this, [&](TControl& control) {
        if (control.OnClickName().empty()) return;
        const auto found = std::find_if(handlers.begin(), handlers.end(), [&](const auto& entry) {
            return entry.first == control.OnClickName();
        });
        if (found == handlers.end()) MissingHandler(control);
        control.OnClick = found->second;
    });
}

void TForm::CheckHandlersBound() const {
    ForEachControl(this, [&](TControl& control) {
        if (!control.OnClickName().empty() && !control.OnClick) MissingHandler(control);
    });
}

void TForm::MissingHandler(const TControl& control) const {
    throw Exception(className_ + " has no handler " + std::string(control.OnClickName()) + " for " +
                    control.Name());
}

void TForm::MissingElement(std::string_view name) const {
    throw Exception(className_ + " has no element " + std::string(name));
}

x11::MotifHints WindowMotifHints(TBorderStyle style, TBorderIcons icons, bool mappingUnderXfwm4) {
    using H = x11::MotifHints;
    if (style == bsNone) return {H::kFunctionClose | H::kFunctionMinimize, 0};
    x11::MotifHints hints{H::kFunctionMove, H::kDecorBorder | H::kDecorTitle};
    if (icons & biSystemMenu) {
        hints.functions |= H::kFunctionClose;
        hints.decorations |= H::kDecorMenu;
    }
    if (mappingUnderXfwm4) hints.functions |= H::kFunctionMaximize;
    return hints;
}

// Places are in the pixels the window system places windows in: on X11 the
// X server's, the device pixels, where window managers give frames, moves and
// screens; elsewhere Qt's logical ones. Qt names a window's position in
// logical pixels and rounds it to the nearest device pixel: at a fractional
// ratio some device positions have no logical name, so there the window is
// also placed on the X server itself.
bool TForm::PlacesAreLogical() const { return !x11::Available() || devicePixelRatioF() == 1.0; }

QSize TForm::PlacingSize() const {
    // Qt's native size of the window: its logical size times the ratio, rounded.
    return x11::Available() ? size() * devicePixelRatioF() : size();
}

QPoint TForm::LogicalPlace(QPoint place) const {
    if (PlacesAreLogical()) return place;
    // As Qt divides: from the corner of the window's screen, which it keeps unscaled.
    const QPoint origin = screen() ? screen()->geometry().topLeft() : QPoint();
    return origin + (place - origin) / devicePixelRatioF();
}

QPoint TForm::CurrentPlace() {
    if (PlacesAreLogical()) return geometry().topLeft();
    return x11::ClientPosition(this).value_or(geometry().topLeft() * devicePixelRatioF());
}

void TForm::PutAt(QPoint place) {
    // Qt hears of the program's own place (a window it has placed is not
    // placed again by window managers that place new windows themselves).
    setGeometry(QRect(LogicalPlace(place), size()));
    if (PlacesAreLogical()) return;
    // Qt gives a hidden window its native place at the showing, over the
    // exact one: it is given now, before the exact one.
    if (windowHandle() && !isVisible()) windowHandle()->setGeometry(geometry());
    x11::PlaceNative(this, place);
}

QPoint TForm::FirstShowingPlace() {
    QMargins frame;
    if (borderStyle_ != bsNone) {
        // A window shown before the start-up's probe of the frame went out sends it now.
        if (TForm* main = CurrentFormHost()->MainForm(); main && main != this && main->isVisible())
            x11::ProbeFrameExtents(WindowMotifHints(bsDialog, biSystemMenu, false), main);
        const auto extents = x11::FrameExtents(this);
        // Not known before the window manager has framed a first window:
        // centred by the client size now, and by the outer size once mapped.
        placedWithoutExtents_ = !extents && x11::Available();
        frame = extents.value_or(QMargins());  // the X server's pixels, as every place there
    }
    const QSize outer = PlacingSize().grownBy(frame);
    const QPoint framePosition =
        FirstShowingPosition(PlacingScreenRect(), outer, PlacingScreenRects(), ActiveWindowScreen());
    return framePosition + QPoint(frame.left(), frame.top());
}

void TForm::PlaceOnFirstShowing() {
    if (position_ != poScreenCenter) return;
    position_ = poDesigned;  // spent: later showings keep the window where it is
    // The client position (a top-level's move() would mean the frame's once Qt knows the frame).
    wanted_ = FirstShowingPlace();
    PutAt(*wanted_);
}

void TForm::CreateNativeWindow() {
    // Made where its first showing will place it (the rule is applied again
    // then), so that the showing moves nothing: the window manager answers
    // the move of a native window, and Qt asks the X server for the new place
    // before the first paint. Only a window without a frame knows its place
    // before the window manager has seen it.
    std::optional<QPoint> place;
    if (position_ == poScreenCenter && borderStyle_ == bsNone) {
        place = FirstShowingPlace();
        setGeometry(QRect(LogicalPlace(*place), size()));
    }
    winId();
    if (place) PutAt(*place);  // on the X server too, now that the native window exists
    SetMotifHints(false);
}

namespace {
bool RunsUnderXfwm4() {
    static const bool xfwm4 = x11::WindowManagerName() == "Xfwm4";
    return xfwm4;
}
}  // namespace

void TForm::SetMotifHints(bool mapping) {
    // Asking the window manager's name takes several round trips: only the mapping of a framed
    // window needs it, never the start-up's borderless main menu.
    const bool underXfwm4 = mapping && borderStyle_ != bsNone && RunsUnderXfwm4();
    x11::SetMotifHints(this, WindowMotifHints(borderStyle_, borderIcons_, underXfwm4));
}

void TForm::Show() {
    MakeVisible();
    BringToFront();
}

void TForm::MakeVisible() {
    EnsureLoaded();
    if (!isVisible()) PrepareMapping();
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void TForm::PrepareMapping() {
    winId();
    if (!watchingExposure_) {
        windowHandle()->installEventFilter(this);
        watchingExposure_ = true;
    }
    if (position_ == poScreenCenter) {
        PlaceOnFirstShowing();
    } else if (leftAt_) {
        // A window manager may put a hidden window's client elsewhere (mutter
        // at its frame's corner): the native window goes back to where it was
        // left. Qt does not hear of every such move where a logical pixel is
        // more than a device one: the X server is asked there.
        const bool moved = std::exchange(movedWhileHidden_, false) ||
                           (!PlacesAreLogical() && x11::ClientPosition(this) != leftAt_);
        if (moved) PutAt(*leftAt_);
        wanted_ = PlacesAreLogical() ? geometry().topLeft() : *leftAt_;
    }
    if (CurrentFormHost()->MainForm() != this) x11::SetSkipTaskbar(this);
    if (borderStyle_ != bsNone) x11::ClearOwnFrameExtents(this);
    SetMotifHints(true);
    awaitingMapping_ = x11::Available();
    if (!awaitingMapping_) wanted_.reset();
}

void TForm::AfterMapping() {
    // Some window managers expose the client before they have framed and
    // placed it; what they did is known once they have set its frame extents.
    if (borderStyle_ != bsNone && !x11::OwnFrameExtents(this) && mappingChecks_++ < kMappingChecks) {
        QTimer::singleShot(kMappingCheckMs, this, [this] {
            if (isVisible()) AfterMapping();
        });
        return;
    }
    SetMotifHints(false);
    if (CurrentFormHost()->MainForm() != this) x11::KeepOffTaskbar(this);
    if (std::exchange(activateOnMapping_, false)) x11::Activate(this);
    if (borderStyle_ != bsNone) x11::LearnFrameExtents(this);
    if (std::exchange(placedWithoutExtents_, false) && x11::FrameExtents(this, 0)) {
        // Centred by the client size at the mapping; now the frame is known.
        wanted_ = FirstShowingPlace();
    }
    if (borderStyle_ == bsNone && wanted_) home_ = wanted_;
    // Some window managers push a re-shown window fully onto the screen; it
    // goes back to where the player left it.
    const std::optional<QPoint> actual = x11::ClientPosition(this);
    if (wanted_ && actual && *actual != *wanted_) {
        AskForPlace(*actual, *wanted_);
        // A compositor's X window manager (weston's) may frame a window before the compositor has
        // taken in its surface; it then shows and places the window only when it next hears from
        // it, and a main menu drawn once says nothing more: it goes on asking, as after a move.
        if (home_ && !homing_.isActive()) homing_.start(kHomingMs);
    }
    wanted_.reset();
}

void TForm::AskForPlace(QPoint actual, QPoint wanted) {
    if (x11::MoveAsPlayer(this, wanted)) return;
    // What Qt will hear, so that the move is not dropped.
    setGeometry(QRect(LogicalPlace(actual), size()));
    PutAt(wanted);
}

void TForm::BringToFront() {
    raise();
    activateWindow();  // deferred by Qt until a window being shown is mapped
    if (!isVisible()) return;
    if (awaitingMapping_)
        activateOnMapping_ = true;
    else
        x11::Activate(this);
}

void TForm::moveEvent(QMoveEvent* event) {
    TWinControl::moveEvent(event);
    // Only the window manager moves a hidden window by itself; the program's own moves stand.
    if (!isVisible()) movedWhileHidden_ = event->spontaneous();
    // A window without a frame cannot be moved; a window manager that moves
    // it anyway (KWin ignores the Motif functions) sees it go back once the
    // player lets go.
    if (isVisible() && event->spontaneous() && home_ && !homing_.isActive() &&
        (!PlacesAreLogical() || geometry().topLeft() != *home_))
        homing_.start(kHomingMs);
}

void TForm::GoHome() {
    // The X server's word: a window manager may tell Qt a place inside its frame (weston's does).
    const QPoint place = x11::ClientPosition(this).value_or(CurrentPlace());
    if (!home_ || !isVisible() || place == *home_ || homingTries_++ >= kHomingTries) {
        homing_.stop();
        homingTries_ = 0;
        return;
    }
    if (x11::PointerButtonDown()) return;
    AskForPlace(place, *home_);
}

void TForm::Hide() {
    if (isVisible()) leftAt_ = CurrentPlace();
    movedWhileHidden_ = false;
    hide();
}

void TForm::Close() { close(); }

PixelDensity TForm::PixelsPerInch() const {
    return DevicePixelDensity(designPixelsPerInch_, devicePixelRatioF());
}

QImage TForm::GetFormImage() { return GetFormImage(devicePixelRatioF()); }

QImage TForm::GetFormImage(qreal devicePixelRatio) {
    EnsureLoaded();
    const QSize size = ClientRect().size();
    // Each edge of the design lands on the nearest pixel, as on the screen.
    QImage image(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio),
                 QImage::Format_RGB32);
    if (image.isNull()) throw EOutOfMemory();
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(ToQColor(Color()));
    QPainter painter(&image);
    PaintTo(painter);
    return image;
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    // The native window is exposed once the window manager has mapped it.
    if (event->type() == QEvent::Expose && awaitingMapping_ && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        awaitingMapping_ = false;
        mappingChecks_ = 0;
        AfterMapping();
    }
    return TWinControl::eventFilter(watched, event);
}

void TForm::closeEvent(QCloseEvent* event) {
    // The host hides a secondary window or ends the program; Qt does neither.
    event->ignore();
    CurrentFormHost()->CloseRequested(*this);
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Without a window manager no window has a title bar or a close command:
    // Escape closes a secondary window there (the main menu has its Quit sphere).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        CurrentFormHost()->MainForm() != this && x11::Available() && x11::WindowManagerName().empty()) {
        Close();
        return;
    }
    TWinControl::keyPressEvent(event);
}

bool TForm::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab go through the tab stops in TabOrder; a window without
    // any keeps the focus.
    MoveFocus(*this, next);
    return true;
}

void TForm::changeEvent(QEvent* event) {
    TWinControl::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) CurrentFormHost()->WindowStateChanged(*this);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FocusOnActivation(*this);
        CurrentFormHost()->WindowActivated(*this);
    }
}
