/*
 * Composes a bevelled panel into a kept picture and answers repaints by copying from it. The paint
 * event and PaintTo both go through DrawSurface, which paints directly when a copy would not do.
 * The geometry is nested: the client area lies inside the sunken edge, and the face lies inside
 * the bevels and border.
 */
#include "controls/TPanel.h"

#include <QPaintEvent>
#include <QPainter>

#include "graphics/Bevel.h"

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

// The result is relative to the client area's corner; FaceRect moves it into panel coordinates.
// With a border of 3 and two bevels of width 2 the inset is 3 + 2 + 2 = 7, so a client area of 100
// by 50 gives 86 by 36 at (7, 7).
QRect TPanel::AlignRect() const {
    int inset = borderWidth_;
    if (bevelOuter_ != bvNone) inset += bevelWidth_;
    if (bevelInner_ != bvNone) inset += bevelWidth_;
    return QRect(QPoint(0, 0), ClientRect().size()).adjusted(inset, inset, -inset, -inset);
}

QRect TPanel::FaceRect() const { return AlignRect().translated(ClientRect().topLeft()); }

QRegion TPanel::FrameArea() const { return QRegion(rect()) - FaceRect(); }

// The rings drawn here must add up to the inset in AlignRect, or the frame and the face would
// overlap or leave a gap.
void TPanel::DrawFrame(QPainter& painter) const {
    if (borderStyle_ == bsSingle) DrawSunkenClientEdge(painter, rect());
    QRect area = DrawBevel(painter, ClientRect(), bevelOuter_, bevelWidth_);
    const QColor face = ToQColor(Color());
    for (int i = 0; i < borderWidth_; ++i) {
        DrawEdgeRect(painter, area, face, face);
        area.adjust(1, 1, -1, -1);
    }
    DrawBevel(painter, area, bevelInner_, bevelWidth_);
}

void TPanel::PaintFrame(QPainter& painter, const QRegion& shown) {
    DrawFrame(painter);
    const QRect face = FaceRect();
    const QRegion faceShown = shown & face;
    if (faceShown.isEmpty()) return;  // a picture covers the face and the caption
    painter.save();
    painter.setClipRegion(faceShown);
    painter.fillRect(face, ToQColor(Color()));
    painter.setFont(ToQFont(Font()));
    painter.setPen(ToQColor(Font().Color));
    painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(caption_));
    painter.restore();
}

void TPanel::UpdateSurface(const QPainter& painter) {
    // An empty surfaceRevision_ equals no revision, so the first paint composes the surface even
    // if the picture's size fits.
    if (surface_.Fits(painter, rect()) && surfaceRevision_ == LookRevision()) return;
    bool whole = true;
    surface_.Make(painter, rect(), ToQColor(Color()),
                  [&](QPainter& into) { whole = PaintSurface(into, QRegion(rect())); });
    // An element whose paint failed is tried (and reported) again at the next paint.
    surfaceRevision_ = whole ? std::optional(LookRevision()) : std::nullopt;
}

void TPanel::DrawSurface(QPainter& painter, const QRegion& region) {
    if (!DeviceMapping(painter).Plain() || size().isEmpty()) {
        PaintSurface(painter, region);
        return;
    }
    UpdateSurface(painter);
    for (const QRect& part : region) surface_.Draw(painter, part);
}

void TPanel::PaintTo(QPainter& painter) {
    DrawSurface(painter, QRegion(rect()));
    PaintWindowedTo(painter);
}

void TPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    DrawSurface(painter, event->region());
}
