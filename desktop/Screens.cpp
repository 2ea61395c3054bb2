#include "desktop/Screens.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "desktop/X11Desktop.h"

namespace desktop {

QRect PlacingRect(const QScreen* screen) {
    if (!screen) return QRect(0, 0, 1024, 768);
    const QRect logical = screen->geometry();
    if (!x11::Available()) return logical;
    // Qt keeps a screen's corner in device pixels and divides only its size by
    // the ratio; the one screen of a desktop is the whole X screen, exactly.
    const auto root = x11::RootSize();
    if (root && QGuiApplication::screens().size() == 1) return QRect(logical.topLeft(), *root);
    return QRect(logical.topLeft(), logical.size() * screen->devicePixelRatio());
}

QRect WorkRect(const QScreen* screen) {
    const QRect whole = PlacingRect(screen);
    if (!x11::Available()) return screen ? screen->availableGeometry() : whole;
    // The window manager's work area, in the X server's pixels; a screen it leaves out keeps all of itself.
    const std::optional<QRect> work = x11::WorkArea();
    const QRect left = work ? whole & *work : whole;
    return left.isEmpty() ? whole : left;
}

QRect WorkScreenRect() { return WorkRect(QGuiApplication::primaryScreen()); }

QScreen* ActiveWindowScreen() {
    const QWidget* active = QApplication::activeWindow();
    return active ? active->screen() : nullptr;
}

}  // namespace desktop
