/*
 * Declares the X11 form of Native, which ties one widget to its current native id.
 */
#pragma once
// A window on the X server, on Qt's connection; its events come through X11Events.

#include <QPoint>
#include <QWidget>
#include <optional>

#include "desktop/Native.h"

namespace desktop {

// Places are passed on unchanged, in the X server's pixels. At a ratio of 1.5, device positions
// 100 and 101 would both round to the logical 67.
class X11Native : public Native {
public:
    explicit X11Native(QWidget* widget) : widget_(widget) {}
    ~X11Native() override;

    bool Managed() const override { return true; }
    bool DevicePlaces() const override { return true; }
    bool PlacesOnlyWhereMade() const override;
    void Remake(QPoint framePlace) override;
    void Attach(Window* owner) override;
    std::optional<QMargins> Frame() override;
    bool AskForFrame() override;
    void LearnFrame() override;
    void ClearOwnFrame() override;
    std::optional<QPoint> ClientPosition() override;
    void PlaceNative(QPoint place) override;
    bool MoveAsPlayer(QPoint place) override;
    void SetSkipTaskbar() override;
    void KeepOffTaskbar() override;
    void SetMotifHints(const MotifHints& hints) override;
    void Unshade() override;
    bool Activate() override;
    bool ButtonDown() override;

private:
    // Not owned; it must outlive the calls made through this object.
    QWidget* widget_;
    // The id X11Events follows for the owner; 0 before the first Attach.
    WId attached_ = 0;
    std::optional<QPoint> madeAt_;  // where Remake made it
};

}  // namespace desktop
