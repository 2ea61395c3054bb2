/*
 * Builds an element's common state from its description and turns mouse input into clicks. Font
 * and colour are taken from the parent during construction, so the parent's own must be set by
 * then. A left press arms a click, a release inside the box fires it, and Click hands a handler's
 * error to ReportError.
 */
#include "ui/TControl.h"

#include "ui/FormHost.h"
#include "ui/TForm.h"
#include "ui/TWinControl.h"

namespace {
TFontDesc FontOf(const ElementDesc& desc, const TWinControl* parent) {
    if (desc.ParentFont && parent) return parent->Font();
    return desc.Font;
}

TColor ColorOf(const ElementDesc& desc, const TWinControl* parent) {
    const TColor parentColor = parent ? parent->Color() : clBtnFace;
    if (desc.Color && !desc.ParentColor) return *desc.Color;
    return DefaultColor(desc.Kind, parentColor);
}
}  // namespace

// The handler name and hint are kept as views, so their text must outlive the element; the name is
// copied.
TControl::TControl(const ElementDesc& desc, TWinControl* parent)
    : name_(desc.Name),
      kind_(desc.Kind),
      parent_(parent),
      bounds_(desc.Left, desc.Top, desc.Width, desc.Height),
      align_(desc.Align),
      font_(FontOf(desc, parent)),
      parentFont_(desc.ParentFont),
      color_(ColorOf(desc, parent)),
      onClickName_(desc.OnClick),
      hint_(desc.Hint),
      tabOrder_(desc.TabOrder) {}

TForm* TControl::OwnerForm() const {
    const TControl* control = this;
    while (control->parent_) control = control->parent_;
    return const_cast<TForm*>(dynamic_cast<const TForm*>(control));
}

void TControl::SetBounds(const QRect& bounds) {
    if (bounds == bounds_) return;
    // Called on both sides of the change, so that the area left and the area entered are both
    // repainted.
    Invalidate();
    bounds_ = bounds;
    Invalidate();
}

void TControl::MouseDown(Qt::MouseButton button, QPoint, bool doubleClick) {
    // The second press of a double click starts no click.
    if (button == Qt::LeftButton) clickPending_ = !doubleClick;
}

void TControl::MouseMove(QPoint) {}

void TControl::MouseUp(Qt::MouseButton button, QPoint at) {
    if (button != Qt::LeftButton) return;
    const bool fire = clickPending_ && Contains(at);
    // Cleared before the handler runs, and after a release outside too, so one press gives at most
    // one click.
    clickPending_ = false;
    if (fire) Click();
}

QAccessible::Role TControl::AccessibleRole() const {
    return onClickName_.empty() ? QAccessible::NoRole : QAccessible::Button;
}

QString TControl::AccessibleName() const { return QString::fromUtf8(hint_.data(), qsizetype(hint_.size())); }

void TControl::Click() {
    if (!OnClick) return;
    try {
        OnClick(this);
    } catch (const std::exception& error) {
        ReportError(error, false);
    }
}

void TControl::Invalidate() {
    if (parent_) parent_->InvalidateClientRect(bounds_);
}
