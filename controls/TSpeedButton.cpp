/*
 * Runs a button as a four-state machine driven by mouse calls, and paints it from the current
 * state. State changes go through SetState, which asks for a repaint only when the state really
 * differs. A click needs a left press followed by a release over the button. Font, text layout and
 * extent are worked out at first need and then reused by painting.
 */
#include "controls/TSpeedButton.h"

#include <QFontMetrics>

#include "graphics/Bevel.h"
#include "ui/TWinControl.h"

namespace {
constexpr int kPushFrameWidth = 2;
}  // namespace

TSpeedButton::TSpeedButton(const ElementDesc& desc, TWinControl* parent)
    : TControl(desc, parent), caption_(desc.Caption), flat_(desc.Flat) {}

void TSpeedButton::SetState(State state) {
    if (state == state_) return;
    state_ = state;
    Invalidate();
}

void TSpeedButton::MouseEnter() {
    // The container only reports entering while no element holds the mouse.
    if (state_ == State::Up) SetState(State::Hover);
}

// A pressed button ignores leaving, so that a drag off it and back can still end in a click.
void TSpeedButton::MouseLeave() {
    if (state_ == State::Hover) SetState(State::Up);
}

void TSpeedButton::MouseDown(Qt::MouseButton button, QPoint, bool) {
    // The second press of a double click presses the button like the first.
    if (button == Qt::LeftButton) SetState(State::Pressed);
}

// Without a press first neither branch applies, so plain pointer movement changes nothing.
void TSpeedButton::MouseMove(QPoint at) {
    if (state_ == State::Pressed && !Contains(at))
        SetState(State::HeldOutside);
    else if (state_ == State::HeldOutside && Contains(at))
        SetState(State::Pressed);
}

void TSpeedButton::MouseUp(Qt::MouseButton button, QPoint at) {
    if (button != Qt::LeftButton) return;
    // Decided before SetState overwrites the state it reads. The position is tested again because
    // the release may come at a point no move has reported.
    const bool fire = state_ == State::Pressed && Contains(at);
    SetState(State::Up);
    if (!fire) return;
    // Up on the screen before the handler runs: a handler that takes a picture
    // of the window, or that blocks for a while, shows the button at rest.
    if (TWinControl* parent = Parent())
        parent->repaint(BoundsRect().translated(parent->ClientRect().topLeft()) & parent->ClientRect());
    Click();
}

QRect TSpeedButton::InnerRect() const {
    const int frame = flat_ ? 1 : kPushFrameWidth;
    return QRect(QPoint(0, 0), BoundsRect().size()).adjusted(frame, frame, -frame, -frame);
}

const QFont& TSpeedButton::CaptionFont() const {
    if (!font_) font_ = ToQFont(Font());
    return *font_;
}

const QStaticText& TSpeedButton::CaptionText() const {
    if (!text_) {
        text_.emplace(QString::fromStdString(caption_));
        text_->setTextFormat(Qt::PlainText);
        // Laid out with the same font that Paint sets; with another font Qt would have to lay the
        // text out again.
        text_->prepare(QTransform(), CaptionFont());
    }
    return *text_;
}

QSize TSpeedButton::CaptionExtent() const {
    if (!extent_) {
        const QFontMetrics metrics(CaptionFont());
        extent_ = QSize(metrics.horizontalAdvance(QString::fromStdString(caption_)), metrics.height());
    }
    return *extent_;
}

QPoint TSpeedButton::CaptionOrigin() const {
    const QSize extent = CaptionExtent();
    const QRect inner = InnerRect();
    // The added 1 rounds an odd remainder up: an inner width of 71 and a text width of 40 give (31
    // + 1) / 2 = 16, not 15.
    QPoint origin(inner.left() + (inner.width() - extent.width() + 1) / 2,
                  inner.top() + (inner.height() - extent.height() + 1) / 2);
    if (state_ == State::Pressed) origin += QPoint(1, 1);
    return origin;
}

void TSpeedButton::PaintFlatEdge(QPainter& painter) const {
    const QRect box(QPoint(0, 0), BoundsRect().size());
    const QColor light = ToQColor(clBtnHighlight);
    const QColor dark = ToQColor(clBtnShadow);
    switch (state_) {
        case State::Up:
            break;  // transparent: whatever lies beneath shows
        case State::Hover:
        // Held with the pointer outside, the button looks raised, since a release there fires no
        // click.
        case State::HeldOutside:
            DrawEdgeRect(painter, box, light, dark);
            break;
        case State::Pressed:
            DrawEdgeRect(painter, box, dark, light);
            break;
    }
}

// Only Pressed looks different here; Hover and HeldOutside are drawn like Up.
void TSpeedButton::PaintPushFrame(QPainter& painter) const {
    DrawPushButtonFrame(painter, QRect(QPoint(0, 0), BoundsRect().size()), state_ == State::Pressed);
}

void TSpeedButton::Paint(QPainter& painter) {
    if (flat_)
        PaintFlatEdge(painter);
    else
        PaintPushFrame(painter);
    painter.setFont(CaptionFont());
    painter.setPen(ToQColor(Font().Color));
    painter.drawStaticText(CaptionOrigin(), CaptionText());
}
