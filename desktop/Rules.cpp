/*
 * Works out hints, places, stacking and scale from the arguments alone and keeps no state, so
 * calls may come in any order. A first showing enlarges the design, adds the frame and centres the
 * result. The fitting search rounds sizes through the same function.
 */
#include "desktop/Rules.h"

#include <algorithm>
#include <cmath>

namespace desktop {

MotifHints WindowMotifHints(const WindowStyle& style, bool mappingScreenSized) {
    using H = MotifHints;
    if (!style.framed) return {H::kFunctionClose | H::kFunctionMinimize, 0};
    MotifHints hints{H::kFunctionMove, H::kDecorBorder | H::kDecorTitle};
    if (style.closable) {
        hints.functions |= H::kFunctionClose;
        hints.decorations |= H::kDecorMenu;
    }
    if (mappingScreenSized) hints.functions |= H::kFunctionMaximize;
    return hints;
}

QPoint CenteredPosition(const QRect& area, const QSize& outer) {
    const int left = (area.width() - outer.width()) / 2;
    const int top = (area.height() - outer.height()) / 2;
    // An outer width of 1100 in an area 1024 wide gives -38, raised to 0: the excess hangs off the
    // right.
    return area.topLeft() + QPoint(std::max(left, 0), std::max(top, 0));
}

QSize EnlargedSize(QSize design, double factor) {
    return QSize(qRound(design.width() * factor), qRound(design.height() * factor));
}

FirstShowing FirstShowingOn(const std::vector<PlacingScreen>& screens, std::size_t primary,
                            std::optional<std::size_t> active, QSize design, const QMargins& frame) {
    auto outerOn = [&](std::size_t screen) {
        // The frame is added after enlarging, as it is already in placing pixels and must not
        // scale.
        return EnlargedSize(design, screens[screen].factor).grownBy(frame);
    };
    const QPoint onPrimary = CenteredPosition(screens[primary].work, outerOn(primary));
    if (!active || *active == primary) return {primary, onPrimary};
    // The screen the window would lie on: the one that holds its top-left corner.
    const auto holding = std::find_if(screens.begin(), screens.end(), [&](const PlacingScreen& screen) {
        return screen.work.contains(onPrimary);
    });
    // Where work areas overlap, the first listed wins; a corner in none, as with an empty primary
    // area, counts as the primary's.
    const std::size_t lying = holding == screens.end() ? primary : std::size_t(holding - screens.begin());
    if (lying == *active) return {lying, onPrimary};
    return {*active, CenteredPosition(screens[*active].work, outerOn(*active))};
}

std::optional<WId> TopmostOf(const std::vector<WId>& candidates, const std::vector<WId>& stacking,
                             const std::vector<WId>& recent) {
    auto candidate = [&](WId id) {
        return std::find(candidates.begin(), candidates.end(), id) != candidates.end();
    };
    // Recency is consulted only when the stacking order lists no candidate at all.
    for (const std::vector<WId>* order : {&stacking, &recent}) {
        const auto top = std::find_if(order->rbegin(), order->rend(), candidate);
        if (top != order->rend()) return *top;
    }
    if (candidates.empty()) return std::nullopt;
    // Neither order knows a candidate: the last one given wins.
    return candidates.back();
}

double FittingFactor(double wanted, const QSize& work, const std::vector<DesignWindow>& windows,
                     const QSize& frame) {
    if (wanted <= 1.0 || work.isEmpty()) return wanted;
    auto fits = [&](double factor) {
        return std::all_of(windows.begin(), windows.end(), [&](const DesignWindow& window) {
            const QSize outer = EnlargedSize(window.size, factor) + (window.framed ? frame : QSize());
            return outer.width() <= work.width() && outer.height() <= work.height();
        });
    };
    // Tried exactly first, so that a fitting 1.125 is not cut to 1.12.
    if (fits(wanted)) return wanted;
    // With 1.5 wanted, a framed 800 x 600 design, a 10 x 30 frame and a 1024 x 768 area, 1.24
    // needs a height of 774 and fails; 1.23 needs 768 and is returned.
    for (int hundredths = int(std::floor(wanted * 100)); hundredths > 100; --hundredths)
        if (fits(hundredths / 100.0)) return hundredths / 100.0;
    // Returned untested: windows may still be too large at 1.
    return 1.0;
}

}  // namespace desktop
