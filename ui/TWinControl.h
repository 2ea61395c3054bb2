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

class QSinglePointEvent;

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
    // A container's own drawing (a panel's bevels), needed only where `shown`
    // lies: the area being painted less what its elements cover completely
    // (the boxes of its opaque ones, and pictures where they lie), in surface
    // coordinates. The painter is not clipped to it.
    virtual void PaintFrame(QPainter&, const QRegion& /*shown*/) {}
    // What PaintFrame covers completely, so the ground is not filled there first.
    virtual QRegion FrameArea() const { return {}; }
    // False when an element's paint failed (and was reported).
    bool PaintSurface(QPainter& painter, const QRegion& region);
    // The shown windowed elements, each through its PaintTo.
    void PaintWindowedTo(QPainter& painter);
    // Changes whenever an element is added or asks for a repaint: what this
    // surface shows may have changed.
    unsigned LookRevision() const { return lookRevision_; }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPoint ClientPoint(const QSinglePointEvent* event) const;
    void Press(QMouseEvent* event, bool doubleClick);
    void UpdateHover(QPoint at);
    QRegion CoveredArea() const;
    static TWinControl* ShownWindowed(TControl& control);

    std::vector<std::unique_ptr<TControl>> controls_;
    TControl* captured_ = nullptr;
    TControl* hovered_ = nullptr;
    unsigned lookRevision_ = 0;
};

// The design pixel that holds the device pixel under `logical` (a position Qt gives in logical
// pixels, the device one divided by `ratio`): the one whose edges, enlarged and rounded to the nearest
// device pixel as the pictures' are, enclose it.
int DesignCoordinate(qreal logical, qreal ratio);
