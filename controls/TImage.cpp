/*
 * Places a picture in its control's box and draws it there. DestRect alone works out the position,
 * in the parent's client coordinates, and both the opacity test and painting start from it.
 * Without a picture, nothing is drawn and the control is not opaque.
 */
#include "controls/TImage.h"

#include "graphics/PictureTexts.h"

namespace {
std::unique_ptr<TGraphic> PictureOf(const ElementDesc& desc) {
    return desc.Picture ? LoadPicture(*desc.Picture) : nullptr;
}
}  // namespace

// The picture is loaded before the TControl base is constructed, so a load that throws leaves no
// half-built control behind.
TImage::TImage(const ElementDesc& desc, TWinControl* parent) : TImage(desc, parent, PictureOf(desc)) {}

TImage::TImage(const ElementDesc& desc, TWinControl* parent, std::unique_ptr<TGraphic> picture)
    : TControl(desc, parent),
      resource_(desc.Picture ? desc.Picture->Resource : std::string_view()),
      picture_(std::move(picture)),
      center_(desc.Center) {}

QAccessible::Role TImage::AccessibleRole() const {
    if (!OnClickName().empty()) return QAccessible::Button;
    return picture_ ? QAccessible::Graphic : QAccessible::NoRole;
}

QString TImage::AccessibleText() const { return picture_text::TextOfPicture(resource_); }

// For example, centring a picture 131 wide in a box 100 wide shifts it by -31 / 2 = -15.
QRect TImage::DestRect() const {
    if (!picture_) return QRect();
    QRect dest(BoundsRect().topLeft(), picture_->Size());
    // Integer division truncates toward zero, as the placement rule wants,
    // also when the picture is larger than its box.
    if (center_) dest.translate((Width() - picture_->Width()) / 2, (Height() - picture_->Height()) / 2);
    return dest;
}

bool TImage::Opaque() const { return picture_ && DestRect().contains(BoundsRect()); }

void TImage::Paint(QPainter& painter) {
    if (!picture_) return;
    picture_->Draw(painter, DestRect().topLeft() - BoundsRect().topLeft());
}
