#pragma once
// A picture box. It draws its picture at the picture's own pixel size, at the
// box's top-left corner or centred in it, clipped to the box; where the
// picture does not reach, what lies beneath shows. Without a picture it is an
// invisible hot spot that still receives presses over its whole box.

#include <memory>
#include <string_view>

#include "graphics/Picture.h"
#include "ui/TControl.h"

class TImage : public TControl {
public:
    // Loads the picture's header (or a bitmap's pixels); raises on bad bytes.
    TImage(const ElementDesc& desc, TWinControl* parent);
    TImage(const ElementDesc& desc, TWinControl* parent, std::unique_ptr<TGraphic> picture);

    TGraphic* Picture() const { return picture_.get(); }
    bool Center() const { return center_; }
    // Where the picture lies, in the parent's client coordinates.
    QRect DestRect() const;

    bool Opaque() const override;
    QRect CoveredRect() const override { return DestRect() & BoundsRect(); }
    void Paint(QPainter& painter) override;

    // A picture is an image, a hot spot a button; a picture of text tells its words.
    QAccessible::Role AccessibleRole() const override;
    QString AccessibleText() const override;

private:
    std::string_view resource_;
    std::unique_ptr<TGraphic> picture_;
    bool center_;
};
