#pragma once
// The few things the windows need from an X11 window manager that Qt does
// not offer: frame extents before the first mapping, leaving a window off the
// taskbar, and the stacking order. Everything here is a no-op elsewhere.

#include <QMargins>
#include <QWidget>
#include <optional>
#include <vector>

namespace x11 {

bool Available();  // Qt's xcb platform with a live connection

// Asks the window manager what frame it will give `window` (native window
// created here if needed) and waits a bounded time for the answer.
std::optional<QMargins> RequestFrameExtents(QWidget* window, int timeoutMs = 150);

// Keeps an unmapped window off the taskbar and the pager; the window manager
// forgets this when the window is hidden, so it is set before every showing.
void SetSkipTaskbar(QWidget* window);

// The managed client windows from bottom to top.
std::vector<WId> StackingOrder();

}  // namespace x11
