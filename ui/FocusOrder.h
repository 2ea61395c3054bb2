#pragma once
// Keyboard focus within a window: the windowed elements that are tab stops,
// in TabOrder, are the order in which Tab and Shift+Tab move the focus.

#include <QWidget>
#include <vector>

class TWinControl;

// The widgets that take the focus for the window's tab stops, in tab order:
// within each container by TabOrder (ties in creation order), a container's
// own elements right after it.
std::vector<QWidget*> TabStops(const TWinControl& window);

// Tab (forward) or Shift+Tab: the focus goes to the next or previous tab
// stop, wrapping at the ends. Returns false when the window has no tab stops.
bool MoveFocus(TWinControl& window, bool forward);

// At an activation of `window`: nothing if an element of it held the focus
// before (Qt gives it back), else the first tab stop takes it; a window
// without tab stops keeps the focus itself.
void FocusOnActivation(TWinControl& window);
