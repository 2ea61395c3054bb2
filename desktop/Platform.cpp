/*
 * Picks a window's Native by whether X11 is available, and checks that before asking what the X11
 * window manager offers.
 */
#include "desktop/Platform.h"

#include "desktop/NullNative.h"
#include "desktop/X11Desktop.h"
#include "desktop/X11Native.h"

namespace desktop {

std::unique_ptr<Native> MakeNative(QWidget* widget) {
    if (x11::Available()) return std::make_unique<X11Native>(widget);
    return std::make_unique<NullNative>();
}

bool WithoutWindowManager() { return x11::Available() && !x11::Offered().windowManager; }

}  // namespace desktop
