#include "ui/TWinControl.h"

#include <QMouseEvent>
#include <cmath>
#include <QEnterEvent>
#include <QPaintEvent>

#include "ui/FormHost.h"

TWinControl::TWinControl(const ElementDesc& desc, TWinControl* parent)
    : QWidget(parent), TControl(desc, parent) {
    // Every surface paints all of its area, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setObjectName(QString::fromStdString(Name()));
    // In a parent with an edge of 2 pixels, an element at 10,10 is placed at 12,12. A window
    // without a parent gets no geometry here.
    if (parent) setGeometry(BoundsRect().translated(parent->ClientRect().topLeft()));
}

void TWinControl::SetBounds(const QRect& bounds) {
    TControl::SetBounds(bounds);
    if (auto* parent = Parent()) setGeometry(bounds.translated(parent->ClientRect().topLeft()));
}

TControl* TWinControl::InsertControl(std::unique_ptr<TControl> control) {
    controls_.push_back(std::move(control));
    ++lookRevision_;
    update();
    return controls_.back().get();
}

// Depth first in creation order, so with equal names the first one met wins. The surface's own
// name is not compared.
TControl* TWinControl::FindControl(std::string_view name) const {
    for (const auto& control : controls_) {
        if (control->Name() == name) return control.get();
        if (auto* container = dynamic_cast<TWinControl*>(control.get()))
            if (TControl* found = container->FindControl(name)) return found;
    }
    return nullptr;
}

TControl* TWinControl::ControlAt(QPoint at) const {
    // Backwards, because the element painted last lies on top.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if (!(*it)->Windowed() && (*it)->BoundsRect().contains(at)) return it->get();
    return nullptr;
}

void TWinControl::InvalidateClientRect(const QRect& clientRect) {
    ++lookRevision_;
    // Cut to the client area, so an element's repaint never asks for the frame around it.
    update(clientRect.translated(ClientRect().topLeft()) & ClientRect());
}

TWinControl* TWinControl::ShownWindowed(TControl& control) {
    auto* windowed = dynamic_cast<TWinControl*>(&control);
    // isHidden rather than not isVisible: inside a window not shown yet, an element is invisible
    // without being hidden itself, and PaintTo must still draw it.
    return windowed && !windowed->isHidden() ? windowed : nullptr;
}

QRegion TWinControl::CoveredArea() const {
    QRegion boxes;
    const QPoint origin = ClientRect().topLeft();
    for (const auto& control : controls_)
        if (!control->Windowed()) boxes += control->CoveredRect().translated(origin) & ClientRect();
    return boxes;
}

bool TWinControl::PaintSurface(QPainter& painter, const QRegion& region) {
    // What elements cover completely would be painted over at once: leave it out.
    const QRegion shown = region - CoveredArea();
    const QColor color = ToQColor(Color());
    // The frame's area is left to PaintFrame, which covers it.
    for (const QRect& rect : shown - FrameArea()) painter.fillRect(rect, color);
    PaintFrame(painter, shown);

    bool whole = true;
    const QPoint origin = ClientRect().topLeft();
    for (const auto& control : controls_) {
        if (control->Windowed()) continue;
        const QRect box = control->BoundsRect().translated(origin);
        const QRegion clip = region & (box & ClientRect());
        if (clip.isEmpty()) continue;
        // The catch below does not leave the loop body, so restore also runs after a failed paint
        // and the next element starts with a fresh clip and origin.
        painter.save();
        painter.setClipRegion(clip);
        painter.translate(box.topLeft());
        try {
            control->Paint(painter);
        } catch (const std::exception& error) {
            ReportError(error, true);  // that element's paint is abandoned; the rest goes on
            whole = false;
        }
        painter.restore();
    }
    return whole;
}

void TWinControl::PaintTo(QPainter& painter) {
    // The shown windowed elements paint all of their areas over it.
    PaintSurface(painter, QRegion(rect()));
    PaintWindowedTo(painter);
}

void TWinControl::PaintWindowedTo(QPainter& painter) {
    for (const auto& control : controls_) {
        TWinControl* child = ShownWindowed(*control);
        if (!child) continue;
        painter.save();
        painter.translate(child->pos());
        // Intersected rather than replaced, so a nested element stays inside the clip of those
        // around it.
        painter.setClipRect(QRect(QPoint(0, 0), child->size()), Qt::IntersectClip);
        child->PaintTo(painter);
        painter.restore();
    }
}

void TWinControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    PaintSurface(painter, event->region());
}

int DesignCoordinate(qreal logical, qreal ratio) {
    // The device pixel, then the design pixel whose enlarged span [round(x r), round((x + 1) r)) holds it.
    const auto device = qint64(std::floor(logical * ratio + 1e-6));
    auto design = qint64(std::floor((qreal(device) + 0.5) / ratio));
    if (qRound64(qreal(design) * ratio) > device) --design;
    if (qRound64(qreal(design + 1) * ratio) <= device) ++design;
    return int(design);
}

QPoint TWinControl::ClientPoint(const QSinglePointEvent* event) const {
    // Counted from the window's corner, where the design's edges were rounded to device pixels. Qt
    // rounds the position it gives a widget to a logical pixel, which at a fractional ratio can be a
    // device pixel off; the position in the window is exact (an event made by hand may carry the
    // widget's own position there).
    const QWidget* top = window();
    const QPoint offset = mapTo(top, QPoint(0, 0));
    const QPointF scene = event->scenePosition();
    const QPointF fromScene = scene - event->position() - QPointF(offset);
    const bool sceneIsWindows = std::abs(fromScene.x()) < 1 && std::abs(fromScene.y()) < 1;
    const QPointF inWindow = sceneIsWindows ? scene : event->position() + QPointF(offset);
    const qreal ratio = devicePixelRatioF();
    const QPoint design(DesignCoordinate(inWindow.x(), ratio), DesignCoordinate(inWindow.y(), ratio));
    return design - offset - ClientRect().topLeft();
}

void TWinControl::Press(QMouseEvent* event, bool doubleClick) {
    const QPoint at = ClientPoint(event);
    TControl* target = ControlAt(at);
    if (!target) return;  // the container itself: nothing happens
    if (event->button() == Qt::LeftButton) {
        // A press on the hovered element sends it no MouseLeave. Hovering then rests until the
        // release, which sends MouseEnter if the pointer is still over it.
        if (hovered_ && hovered_ != target) hovered_->MouseLeave();
        hovered_ = nullptr;
        captured_ = target;
    }
    target->MouseDown(event->button(), at, doubleClick);
}

void TWinControl::mousePressEvent(QMouseEvent* event) { Press(event, false); }

void TWinControl::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

void TWinControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = ClientPoint(event);
    // The captured element gets every move, even outside its box.
    if (captured_)
        captured_->MouseMove(at);
    else
        UpdateHover(at);
}

void TWinControl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = ClientPoint(event);
    if (event->button() == Qt::LeftButton && captured_) {
        TControl* target = captured_;
        // Cleared before MouseUp, so the element no longer counts as captured while it handles the
        // release. If a new capture begins in there, hovering is left alone.
        captured_ = nullptr;
        target->MouseUp(Qt::LeftButton, at);
        if (!captured_) UpdateHover(at);
        return;
    }
    // Another button released during a capture goes to the captured element, and the capture
    // stays.
    if (TControl* target = captured_ ? captured_ : ControlAt(at)) target->MouseUp(event->button(), at);
}

void TWinControl::enterEvent(QEnterEvent* event) {
    // Also when the pointer has not moved: the window that covered this one has gone.
    if (!captured_) UpdateHover(ClientPoint(event));
}

void TWinControl::leaveEvent(QEvent*) {
    // During a capture the hover is settled by the release instead.
    if (captured_ || !hovered_) return;
    hovered_->MouseLeave();
    hovered_ = nullptr;
}

void TWinControl::UpdateHover(QPoint at) {
    TControl* under = ControlAt(at);
    if (under == hovered_) return;
    // The old element is left before the new one is entered, so no two are hovered at once.
    if (hovered_) hovered_->MouseLeave();
    hovered_ = under;
    if (hovered_) hovered_->MouseEnter();
}
