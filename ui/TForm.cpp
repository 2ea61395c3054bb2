#include "ui/TForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <optional>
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
    return active->screen()->geometry();
}

// The window manager's frame, given in device pixels, in the window's logical ones.
QMargins LogicalMargins(const QMargins& device, qreal devicePixelRatio) {
    const auto logical = [&](int pixels) { return qRound(pixels / devicePixelRatio); };
    return QMargins(logical(device.left()), logical(device.top()), logical(device.right()),
                    logical(device.bottom()));
}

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
      position_(desc.Position),
      designPixelsPerInch_(desc.PixelsPerInch),
      autoSize_(desc.AutoSize) {
    SetWindowStyle(desc);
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

QPoint TForm::FirstShowingPlace() {
    QMargins frame;
    if (borderStyle_ != bsNone)
        frame = LogicalMargins(x11::RequestFrameExtents(this).value_or(QMargins()), devicePixelRatioF());
    const QSize outer = size().grownBy(frame);
    const QPoint framePosition =
        FirstShowingPosition(ScreenRect(), outer, ScreenRects(), ActiveWindowScreen());
    return framePosition + QPoint(frame.left(), frame.top());
}

void TForm::PlaceOnFirstShowing() {
    if (position_ != poScreenCenter) return;
    position_ = poDesigned;  // spent: later showings keep the window where it is
    move(FirstShowingPlace());
}

void TForm::CreateNativeWindow() {
    // Made where its first showing will place it (the rule is applied again
    // then), so that the showing moves nothing: the window manager answers
    // the move of a native window, and Qt asks the X server for the new place
    // before the first paint. Only a window without a frame knows its place
    // before the window manager has seen it.
    if (position_ == poScreenCenter && borderStyle_ == bsNone) move(FirstShowingPlace());
    winId();
}

void TForm::Show() {
    MakeVisible();
    BringToFront();
}

void TForm::MakeVisible() {
    EnsureLoaded();
    PlaceOnFirstShowing();
    if (!isVisible() && CurrentFormHost()->MainForm() != this) x11::SetSkipTaskbar(this);
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void TForm::BringToFront() {
    raise();
    activateWindow();
}

void TForm::Hide() { hide(); }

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

void TForm::closeEvent(QCloseEvent* event) {
    // The host hides a secondary window or ends the program; Qt does neither.
    event->ignore();
    CurrentFormHost()->CloseRequested(*this);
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FocusOnActivation(*this);
}
