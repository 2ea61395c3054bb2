#include "ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {
int simulatedPpi = 0;
int simulatedDepth = 0;
}  // namespace

int ScreenPixelsPerInch() {
    if (simulatedPpi) return simulatedPpi;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}

int ScreenColorDepth() {
    if (simulatedDepth) return simulatedDepth;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
}

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

void SimulateScreenPixelsPerInch(int ppi) { simulatedPpi = ppi; }
void SimulateScreenColorDepth(int depth) { simulatedDepth = depth; }
