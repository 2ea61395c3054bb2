#pragma once
// The desktop's rules in the window model's terms, free of any display server: where a window goes at
// its first showing, which functions a window manager may offer on it, and which window lies on top.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace desktop {

// What the window model says of a window.
struct WindowStyle {
    bool framed = false;    // a title bar and a fixed dialog frame; otherwise no frame at all
    bool closable = false;  // with its close box and window menu
    bool centred = false;   // centred by its outer size at its first showing
};

// The Motif hints: which functions the window manager offers on the window
// (move, resize, minimise, maximise, close) and which decorations it draws.
struct MotifHints {
    static constexpr uint32_t kFunctionResize = 0x02, kFunctionMove = 0x04, kFunctionMinimize = 0x08,
                              kFunctionMaximize = 0x10, kFunctionClose = 0x20;
    static constexpr uint32_t kDecorBorder = 0x02, kDecorTitle = 0x08, kDecorMenu = 0x10;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    friend bool operator==(const MotifHints&, const MotifHints&) = default;
};

// The main window (no frame) can be closed and minimised, but not moved or resized; a framed window
// can be moved and, with its system menu, closed, but never resized, minimised or maximised.
// `mappingScreenSized`: a framed window being mapped whose frame is as large as the screen. A window
// manager may maximise such a window at its mapping unless maximising is among its functions then
// (measured: xfwm4 4.18 at 1024 x 768 maximises the Fly window and puts it at 5,5); a window of fixed
// size is never maximised by the others, so it is offered for that mapping only.
MotifHints WindowMotifHints(const WindowStyle& style, bool mappingScreenSized);

// Where a window of `outer` size goes when centred in `area`: truncated
// toward zero, and never above or left of the area's top-left.
QPoint CenteredPosition(const QRect& area, const QSize& outer);

// A screen as a first showing sees it: its work area, in the pixels windows are placed in, and the
// factor by which a window's design is enlarged there.
struct PlacingScreen {
    QRect work;
    double factor = 1;
};
struct FirstShowing {
    std::size_t screen = 0;  // the window lies there, laid out at that screen's factor
    QPoint position;         // of its frame
};
// Where a window goes at its first showing: centred on the primary screen, or, when that would put it
// on another screen than the active window's, centred on the active window's screen. The screens may
// each have a factor of their own: the window's client area is its `design` size enlarged by the
// factor of the screen it goes to, with `frame` (in placing pixels) around it.
FirstShowing FirstShowingOn(const std::vector<PlacingScreen>& screens, std::size_t primary,
                            std::optional<std::size_t> active, QSize design, const QMargins& frame);

// A design size enlarged by `factor`, each edge on the nearest pixel (as Qt sizes native windows).
QSize EnlargedSize(QSize design, double factor);

// Which of `candidates` lies on top: the last of them in the desktop's
// stacking order (bottom to top); among those the desktop does not list, the
// one most recently active (`recent`, oldest first). Empty when there is no candidate.
std::optional<WId> TopmostOf(const std::vector<WId>& candidates, const std::vector<WId>& stacking,
                             const std::vector<WId>& recent);

// The largest scale factor, not above `wanted` and never below 1, at which every window fits in a work
// area of `work` (the X server's pixels): each window's design size (`windows`, at factor 1) enlarged and
// rounded to whole pixels, with `frame` around it where it is framed. Kept to hundredths, rounded down.
struct DesignWindow {
    QSize size;
    bool framed = false;
};
double FittingFactor(double wanted, const QSize& work, const std::vector<DesignWindow>& windows,
                     const QSize& frame);

}  // namespace desktop
