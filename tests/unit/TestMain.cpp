// One QApplication for every test, on Qt's offscreen platform unless told
// otherwise, with the built-in typefaces loaded as the program loads them
// and the program's layers connected as its entry connects them.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/FormRegistry.h"
#include "graphics/Graphics.h"

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    LoadBuiltInFonts();
    PrepareProgram();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
