/*
 * Works out a window's tab order from its tree of controls and moves the keyboard focus along it.
 * The order is rebuilt at each call and not stored, so changed controls or TabOrder values count
 * at the next key press.
 */
#include "ui/FocusOrder.h"

#include <algorithm>

#include "ui/TWinControl.h"

namespace {

QWidget* FocusWidgetOf(TWinControl& control) {
    QWidget* widget = &control;
    while (widget->focusProxy()) widget = widget->focusProxy();
    return widget;
}

// A tab stop takes the focus itself, or passes it to a focus proxy inside it
// (a memo to its editor).
bool IsTabStop(const TWinControl& control) { return (control.focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

// Descends into containers that are not tab stops themselves, so their children are still reached.
// TabOrder is compared among siblings, not across containers.
void CollectTabStops(const TWinControl& container, std::vector<TWinControl*>& stops) {
    std::vector<TWinControl*> windowed;
    for (const auto& control : container.Controls())
        if (auto* child = dynamic_cast<TWinControl*>(control.get())) windowed.push_back(child);
    // The sort must be stable to keep creation order among equal TabOrder values.
    std::stable_sort(windowed.begin(), windowed.end(), [](const TWinControl* a, const TWinControl* b) {
        return a->TabOrder() < b->TabOrder();
    });
    for (TWinControl* child : windowed) {
        if (IsTabStop(*child)) stops.push_back(child);
        CollectTabStops(*child, stops);
    }
}

std::vector<TWinControl*> TabStopControls(const TWinControl& window) {
    std::vector<TWinControl*> stops;
    CollectTabStops(window, stops);
    return stops;
}

}  // namespace

std::vector<QWidget*> TabStops(const TWinControl& window) {
    std::vector<QWidget*> widgets;
    for (TWinControl* control : TabStopControls(window)) widgets.push_back(FocusWidgetOf(*control));
    return widgets;
}

bool MoveFocus(TWinControl& window, bool forward) {
    const std::vector<QWidget*> stops = TabStops(window);
    if (stops.empty()) return false;
    const int count = int(stops.size());
    const QWidget* current = window.focusWidget();
    // The focus may sit on a widget deeper inside the stop.
    const auto holds = [current](const QWidget* stop) {
        return stop == current || stop->isAncestorOf(current);
    };
    const auto found = std::find_if(stops.begin(), stops.end(), holds);
    int next = forward ? 0 : count - 1;
    // Adding count - 1 steps back without going negative: of 3 stops, index 0 leads back to (0 +
    // 2) % 3 = 2.
    if (found != stops.end()) next = (int(found - stops.begin()) + (forward ? 1 : count - 1)) % count;
    stops[std::size_t(next)]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void FocusOnActivation(TWinControl& window) {
    if (window.focusWidget()) return;
    const std::vector<QWidget*> stops = TabStops(window);
    if (!stops.empty()) stops.front()->setFocus(Qt::ActiveWindowFocusReason);
}
