#pragma once
// A button that is an element of its parent's surface, not a window of its
// own: flat (only its caption, with a thin edge under the pointer and while
// held) or a classic push button. It never stays down and never takes the
// keyboard focus. Each press of a double click is a press of its own, so a
// double click fires two clicks.

#include <QFont>
#include <QStaticText>
#include <optional>
#include <string>

#include "ui/TControl.h"

class TSpeedButton : public TControl {
public:
    enum class State { Up, Hover, Pressed, HeldOutside };

    TSpeedButton(const ElementDesc& desc, TWinControl* parent);

    const std::string& Caption() const { return caption_; }
    bool Flat() const { return flat_; }
    State ButtonState() const { return state_; }
    // Where the caption's text starts (left, top of its line), in box coordinates.
    QPoint CaptionOrigin() const;

    void Paint(QPainter& painter) override;
    // A button named by its caption.
    QAccessible::Role AccessibleRole() const override { return QAccessible::Button; }
    QString AccessibleName() const override { return QString::fromStdString(caption_); }

    void MouseDown(Qt::MouseButton button, QPoint at, bool doubleClick) override;
    void MouseMove(QPoint at) override;
    void MouseUp(Qt::MouseButton button, QPoint at) override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    void SetState(State state);
    // The box less the frame: one pixel on a flat button, the push-button frame otherwise.
    QRect InnerRect() const;
    void PaintFlatEdge(QPainter& painter) const;
    void PaintPushFrame(QPainter& painter) const;
    // The caption's font, laid-out text and extent (advance, line height),
    // made at the first use and kept: a repaint then only draws glyphs.
    const QFont& CaptionFont() const;
    const QStaticText& CaptionText() const;
    QSize CaptionExtent() const;

    std::string caption_;
    bool flat_;
    State state_ = State::Up;
    mutable std::optional<QFont> font_;
    mutable std::optional<QStaticText> text_;
    mutable std::optional<QSize> extent_;
};
