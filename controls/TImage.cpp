#include "controls/TImage.h"

namespace {
std::unique_ptr<TGraphic> PictureOf(const ElementDesc& desc) {
    return desc.Picture ? LoadPicture(*desc.Picture) : nullptr;
}
}  // namespace

TImage::TImage(const ElementDesc& desc, TWinControl* parent) : TImage(desc, parent, PictureOf(desc)) {}

TImage::TImage(const ElementDesc& desc, TWinControl* parent, std::unique_ptr<TGraphic> picture)
    : TControl(desc, parent), picture_(std::move(picture)), center_(desc.Center) {}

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
