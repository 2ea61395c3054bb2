#pragma once
// The display server the windows meet: X11 where Qt runs on its xcb platform, otherwise (the
// offscreen platform, Qt's own Wayland platform) one that does nothing, as Qt does everything there.

#include <QWidget>
#include <memory>

#include "desktop/Native.h"

namespace desktop {

std::unique_ptr<Native> MakeNative(QWidget* widget);

// Whether a window manager runs that gives windows title bars and close commands; false also where
// the platform's own compositor does (Wayland), so only a bare X server says true.
bool WithoutWindowManager();

}  // namespace desktop
