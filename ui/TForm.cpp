#include "ui/TForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "desktop/Platform.h"
#include "desktop/Window.h"
#include "graphics/Exception.h"
#include "printing/PrintedSize.h"
#include "ui/ElementFactory.h"
#include "ui/FocusOrder.h"
#include "ui/FormHost.h"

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

}  // namespace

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
    desktop_ = std::make_unique<desktop::Window>(
        this, desktop::WindowStyle{.framed = desc.BorderStyle != bsNone,
                                   .closable = bool(desc.BorderIcons & biSystemMenu),
                                   .centred = desc.Position == poScreenCenter});
    AddElements(this, desc.Elements);
    setFixedSize(desc.ClientWidth, desc.ClientHeight);
    LayOut(this);
    if (autoSize_) FitToElements();
}

TForm::~TForm() = default;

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

void TForm::CreateNativeWindow() { desktop_->CreateNative(); }

void TForm::Show() {
    MakeVisible();
    BringToFront();
}

void TForm::MakeVisible() {
    EnsureLoaded();
    desktop_->Show();
    if (position_ == poScreenCenter) position_ = poDesigned;  // spent: later showings keep the place
}

void TForm::BringToFront() { desktop_->BringToFront(); }

void TForm::moveEvent(QMoveEvent* event) {
    TWinControl::moveEvent(event);
    desktop_->Moved(event->spontaneous());
}

void TForm::Hide() { desktop_->Hide(); }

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

void TForm::keyPressEvent(QKeyEvent* event) {
    // Without a window manager no window has a title bar or a close command:
    // Escape closes a secondary window there (the main menu has its Quit sphere).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        CurrentFormHost()->MainForm() != this && desktop::WithoutWindowManager()) {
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
