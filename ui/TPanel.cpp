#include "ui/TPanel.h"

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

QRect TPanel::AlignRect() const {
    int inset = borderWidth_;
    if (bevelOuter_ != bvNone) inset += bevelWidth_;
    if (bevelInner_ != bvNone) inset += bevelWidth_;
    return QRect(QPoint(0, 0), ClientRect().size()).adjusted(inset, inset, -inset, -inset);
}

void TPanel::PaintFrame(QPainter& painter, const QRegion& excluded) {
    // The boxes of opaque elements are painted by those elements alone. Clip
    // only where one of them reaches a part of the frame: a ring-shaped clip
    // makes every one-pixel line dear.
    const QRect inner = AlignRect().translated(ClientRect().topLeft());
    const QRegion clip = painter.hasClipping() ? painter.clipRegion() : QRegion(rect());
    if (excluded.intersects(QRegion(rect()) - inner)) painter.setClipRegion(clip - excluded);
    if (borderStyle_ == bsSingle) DrawSunkenClientEdge(painter, rect());
    QRect area = DrawBevel(painter, ClientRect(), bevelOuter_, bevelWidth_);
    const QColor face = ToQColor(Color());
    for (int i = 0; i < borderWidth_; ++i) {
        DrawEdgeRect(painter, area, face, face);
        area.adjust(1, 1, -1, -1);
    }
    area = DrawBevel(painter, area, bevelInner_, bevelWidth_);
    const QRegion faceShown = (clip & area) - excluded;
    if (faceShown.isEmpty()) return;  // a picture covers the face and the caption
    painter.setClipRegion(faceShown);
    painter.fillRect(area, face);
    painter.setFont(ToQFont(Font()));
    painter.setPen(ToQColor(Font().Color));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(caption_));
}
