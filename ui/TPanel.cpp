/*
 * Draws a panel with a border, bevels and a centred caption, and works out the room left inside.
 * From the outside in come the sunken edge, outer bevel, border, inner bevel and face. ClientRect
 * takes off the edge alone, AlignRect the rest as well, so its sum must match the widths DrawFrame
 * draws. The ring around the face is drawn once into a picture and copied from there.
 */
#include "ui/TPanel.h"

#include <QPainter>

#include "ui/Bevel.h"

TPanel::TPanel(const ElementDesc& desc, TWinControl* parent)
    : TWinControl(desc, parent),
      caption_(desc.Caption),
      bevelOuter_(desc.BevelOuter),
      bevelInner_(desc.BevelInner),
      bevelWidth_(desc.BevelWidth),
      borderWidth_(desc.BorderWidth),
      borderStyle_(desc.BorderStyle) {}

QRect TPanel::ClientRect() const {
    const int edge = borderStyle_ == bsSingle ? kSunkenClientEdgeWidth : 0;
    return rect().adjusted(edge, edge, -edge, -edge);
}

// In client coordinates. With a border of 3 and two bevels of width 1 the inset is 5, so a client
// area of 100 by 40 leaves 90 by 30 at 5,5.
QRect TPanel::AlignRect() const {
    int inset = borderWidth_;
    if (bevelOuter_ != bvNone) inset += bevelWidth_;
    if (bevelInner_ != bvNone) inset += bevelWidth_;
    return QRect(QPoint(0, 0), ClientRect().size()).adjusted(inset, inset, -inset, -inset);
}

QRect TPanel::FaceRect() const { return AlignRect().translated(ClientRect().topLeft()); }

// Surface coordinates. PaintSurface leaves this ring out when it fills in the ground.
QRegion TPanel::FrameArea() const { return QRegion(rect()) - FaceRect(); }

void TPanel::DrawFrame(QPainter& painter) const {
    if (borderStyle_ == bsSingle) DrawSunkenClientEdge(painter, rect());
    QRect area = DrawBevel(painter, ClientRect(), bevelOuter_, bevelWidth_);
    const QColor face = ToQColor(Color());
    // One-pixel rings in the panel's own colour, each inside the last; what remains goes to the
    // inner bevel.
    for (int i = 0; i < borderWidth_; ++i) {
        DrawEdgeRect(painter, area, face, face);
        area.adjust(1, 1, -1, -1);
    }
    DrawBevel(painter, area, bevelInner_, bevelWidth_);
}

const QImage& TPanel::FramePicture() {
    // The picture starts out empty, so the first call draws it too.
    if (framePicture_.size() != size()) {
        framePicture_ = QImage(size(), QImage::Format_RGB32);
        framePicture_.fill(ToQColor(Color()));
        QPainter painter(&framePicture_);
        DrawFrame(painter);
    }
    return framePicture_;
}

void TPanel::PaintFrame(QPainter& painter, const QRegion& excluded) {
    // Copied from the frame drawn once: a copy per row and side, where drawing
    // would fill every one-pixel line row by row. What opaque elements cover
    // they paint alone.
    const QRegion clip = painter.hasClipping() ? painter.clipRegion() : QRegion(rect());
    const QRegion frameShown = (FrameArea() & clip) - excluded;
    if (!frameShown.isEmpty()) {
        const QImage& frame = FramePicture();
        // Picture and surface share their coordinates, so `part` gives both the target and the
        // source.
        for (const QRect& part : frameShown) painter.drawImage(part.topLeft(), frame, part);
    }
    const QRect face = FaceRect();
    const QRegion faceShown = (clip & face) - excluded;
    if (faceShown.isEmpty()) return;  // a picture covers the face and the caption
    painter.setClipRegion(faceShown);
    painter.fillRect(face, ToQColor(Color()));
    painter.setFont(ToQFont(Font()));
    painter.setPen(ToQColor(Font().Color));
    painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(caption_));
}
