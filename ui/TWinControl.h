#pragma once
// A container with a surface of its own: a window's client area, or a
// windowed element. It paints its non-windowed elements in creation order,
// clipped to their boxes, and routes the mouse to them: the last element in
// creation order whose box holds the pointer receives a press, and a left
// press captures the mouse for it until the left button is released.

#include <QWidget>
#include <memory>
#include <vector>

#include "ui/TControl.h"

class TWinControl : public QWidget, public TControl {
public:
    TWinControl(const ElementDesc& desc, TWinControl* parent);

    bool Windowed() const override { return true; }
    void SetBounds(const QRect& bounds) override;

    // Takes ownership; the creation order is the paint and hit order.
    TControl* InsertControl(std::unique_ptr<TControl> control);
    const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
    // Searches nested elements too.
    TControl* FindControl(std::string_view name) const;

    // The client area, in this surface's coordinates.
    virtual QRect ClientRect() const { return rect(); }
    // The area an alClient element fills, in client coordinates.
    virtual QRect AlignRect() const { return QRect(QPoint(0, 0), ClientRect().size()); }
    // The non-windowed element that receives a press at `at` (client
    // coordinates), or none.
    TControl* ControlAt(QPoint at) const;
    TControl* Captured() const { return captured_; }

    void InvalidateClientRect(const QRect& clientRect);
    // Draws this surface and everything on it, windowed elements included, as
    // the screen shows it, with the painter's origin at the surface's top-left.
    virtual void PaintTo(QPainter& painter);

protected:
    // A container's own drawing (a panel's bevels); `excluded` holds what its
    // elements cover completely (the boxes of its opaque ones, and pictures
    // where they lie), in surface coordinates.
    virtual void PaintFrame(QPainter&, const QRegion& /*excluded*/) {}
    // What PaintFrame covers completely, so the ground is not filled there first.
    virtual QRegion FrameArea() const { return {}; }
    void PaintSurface(QPainter& painter, const QRegion& region);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPoint ClientPoint(const QMouseEvent* event) const;
    void Press(QMouseEvent* event, bool doubleClick);
    void UpdateHover(QPoint at);
    QRegion CoveredArea() const;

    std::vector<std::unique_ptr<TControl>> controls_;
    TControl* captured_ = nullptr;
    TControl* hovered_ = nullptr;
};
