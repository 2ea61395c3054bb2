/*
 * Asks Qt for the screens afresh at each call; without a primary screen, ScreenRect answers 1024
 * by 768.
 */
#include "ui/Screen.h"

#include <QGuiApplication>
#include <QScreen>

QRect ScreenRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

std::vector<QRect> ScreenRects() {
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
    return screens;
}
