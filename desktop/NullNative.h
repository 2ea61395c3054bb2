#pragma once
// The display server of the offscreen platform and of Qt's own Wayland platform: Qt does all there is.

#include "desktop/Native.h"

namespace desktop {

class NullNative : public Native {
public:
    bool Managed() const override { return false; }
    bool DevicePlaces() const override { return false; }
    bool TakesStateRequests() const override { return false; }
    void Attach(Window*) override {}
    std::optional<QMargins> Frame() override { return std::nullopt; }
    bool AskForFrame() override { return false; }
    void LearnFrame() override {}
    void ClearOwnFrame() override {}
    std::optional<QPoint> ClientPosition() override { return std::nullopt; }
    void PlaceNative(QPoint) override {}
    bool MoveAsPlayer(QPoint) override { return false; }
    void SetSkipTaskbar() override {}
    void KeepOffTaskbar() override {}
    void SetMotifHints(const MotifHints&) override {}
    void Unshade() override {}
    bool Activate() override { return false; }
    bool ButtonDown() override { return false; }
};

}  // namespace desktop
