#pragma once
// A bevelled container with a surface of its own: an optional two-pixel
// sunken edge around its client area, an outer and an inner bevel, its face
// and a centred caption; its nested elements lie in its client area and an
// alClient element fills the area inside the bevels.

#include <QImage>
#include <optional>
#include <string>

#include "graphics/DevicePixels.h"
#include "ui/TWinControl.h"

class TPanel : public TWinControl {
public:
    TPanel(const ElementDesc& desc, TWinControl* parent);

    const std::string& Caption() const { return caption_; }
    TBevelCut BevelOuter() const { return bevelOuter_; }
    TBevelCut BevelInner() const { return bevelInner_; }
    int BevelWidth() const { return bevelWidth_; }
    TBorderStyle BorderStyle() const { return borderStyle_; }

    // Inside the sunken edge, when there is one.
    QRect ClientRect() const override;
    // The client area less the border and both bevels.
    QRect AlignRect() const override;

    // The surface is composed once (frame, face, caption and the elements on
    // it) and copied while nothing on it changes.
    void PaintTo(QPainter& painter) override;

protected:
    void PaintFrame(QPainter& painter, const QRegion& shown) override;
    void paintEvent(QPaintEvent* event) override;
    // The sunken edge, the bevels and the border.
    QRegion FrameArea() const override;

private:
    // The area inside the bevels: the face, with the caption.
    QRect FaceRect() const;
    void DrawFrame(QPainter& painter) const;
    // Makes the surface as it now looks for this painter, composed again after
    // a change of size, of the device's scale or of the look of an element on it.
    void UpdateSurface(const QPainter& painter);
    // The surface where `region` lies: copied from the kept surface where a copy
    // shows exactly what painting would, painted otherwise.
    void DrawSurface(QPainter& painter, const QRegion& region);

    std::string caption_;
    TBevelCut bevelOuter_;
    TBevelCut bevelInner_;
    int bevelWidth_;
    int borderWidth_;
    TBorderStyle borderStyle_;
    KeptPicture surface_;
    std::optional<unsigned> surfaceRevision_;
};
