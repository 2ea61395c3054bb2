#pragma once
// What the X server tells about the program's windows, heard on Qt's own connection before Qt takes
// it: the frame extents and the state a window manager sets on a window, its mapping, its moves and
// its reparenting, and on the root window that another window manager runs. Each goes, after the
// event at hand, to the window it concerns.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <unordered_map>

namespace desktop {

class Window;

class X11Events : public QAbstractNativeEventFilter {
public:
    static X11Events& Instance();

    void Follow(WId id, Window* window);
    void Forget(WId id);
    // Every window waiting for the learnt frame hears that it is known (or will not come).
    void FrameLearnt();

    // `changed` hears whether the window the window manager made active is one of the program's.
    void OnActiveWindow(std::function<void(bool ours)> changed) { activeChanged_ = std::move(changed); }
    // What the root window tells of the window manager itself.
    enum class ManagerNews { Arrived, StackingChanged, NoneActive };
    // `changed` hears it after the event at hand.
    void OnWindowManager(std::function<void(ManagerNews)> changed) { managerChanged_ = std::move(changed); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    X11Events();
    void Property(uint32_t window, uint32_t atom, bool newValue);
    Window* Followed(uint32_t window) const;

    std::unordered_map<WId, QPointer<Window>> windows_;
    void ActiveWindowChanged();
    void ManagerChanged(ManagerNews news);

    std::function<void(bool)> activeChanged_;
    std::function<void(ManagerNews)> managerChanged_;
    uint32_t frameExtents_, wmState_, supported_, supportingCheck_, activeWindow_, clientListStacking_;
};

}  // namespace desktop
