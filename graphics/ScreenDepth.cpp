/*
 * Gives the primary screen's depth, a nonzero simulated depth taking precedence; without a screen
 * it answers 24.
 */
#include "graphics/ScreenDepth.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
int simulatedDepth = 0;
}  // namespace

int ScreenColorDepth() {
    if (simulatedDepth) return simulatedDepth;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
}

void SimulateScreenColorDepth(int depth) { simulatedDepth = depth; }
