#pragma once
// The element base: a box in its parent's client area, its font and colour,
// its click handler and the click rule shared by every kind but the button.

#include <QAccessible>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <string>

#include "ui/FormDescription.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TWinControl;
class TForm;

class TControl : public TObject {
public:
    TControl(const ElementDesc& desc, TWinControl* parent);
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return name_; }
    ElementKind Kind() const { return kind_; }
    TWinControl* Parent() const { return parent_; }
    TForm* OwnerForm() const;

    int Left() const { return bounds_.x(); }
    int Top() const { return bounds_.y(); }
    int Width() const { return bounds_.width(); }
    int Height() const { return bounds_.height(); }
    QRect BoundsRect() const { return bounds_; }  // in the parent's client coordinates
    virtual void SetBounds(const QRect& bounds);
    TAlign Align() const { return align_; }

    const TFontDesc& Font() const { return font_; }
    bool ParentFont() const { return parentFont_; }
    TColor Color() const { return color_; }
    // Place in the window's keyboard focus order; only windowed elements use it.
    int TabOrder() const { return tabOrder_; }

    // The handler, bound by name when the window is built.
    std::string_view OnClickName() const { return onClickName_; }
    TNotifyEvent OnClick;

    virtual bool Windowed() const { return false; }
    // Opaque elements cover their whole box, so what lies beneath is not drawn.
    virtual bool Opaque() const { return false; }
    // The part of the box (parent client coordinates) that the element paints
    // over completely: its container draws nothing of its own there.
    virtual QRect CoveredRect() const { return Opaque() ? BoundsRect() : QRect(); }
    // Draws the element; the painter's origin is the box's top-left corner
    // and its clip the box within the parent.
    virtual void Paint(QPainter&) {}
    // Once the window is built and scaled (labels size themselves here).
    virtual void Loaded() {}

    // Mouse input, in the parent's client coordinates.
    virtual void MouseDown(Qt::MouseButton button, QPoint at, bool doubleClick);
    virtual void MouseMove(QPoint at);
    virtual void MouseUp(Qt::MouseButton button, QPoint at);
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}

    // What the accessibility bus tells of the element: its role (none: it is left out), its name and
    // the text it shows. Something the player can click is a button.
    virtual QAccessible::Role AccessibleRole() const;
    virtual QString AccessibleName() const;
    virtual QString AccessibleText() const { return {}; }
    std::string_view Hint() const { return hint_; }

    // Runs the handler; an error it raises goes to the error report.
    void Click();
    void Invalidate();

protected:
    bool Contains(QPoint at) const { return bounds_.contains(at); }

private:
    std::string name_;
    ElementKind kind_;
    TWinControl* parent_;
    QRect bounds_;
    TAlign align_;
    TFontDesc font_;
    bool parentFont_;
    TColor color_;
    std::string_view onClickName_;
    std::string_view hint_;
    int tabOrder_;
    bool clickPending_ = false;  // a left press that may end in a click
};
