// The program's text uses only its built-in faces: the system's font configuration is never read.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include "graphics/Graphics.h"

namespace {

bool Empty(FcStrList* list) {
    const bool empty = FcStrListNext(list) == nullptr;
    FcStrListDone(list);
    return empty;
}

TEST(BuiltInFonts, NoSystemFontConfigurationIsReadAndOnlyTheBuiltInFacesAreKnown) {
    UseOnlyBuiltInFonts();
    LoadBuiltInFonts();
    FcConfig* config = FcConfigGetCurrent();
    EXPECT_TRUE(Empty(FcConfigGetConfigFiles(config))) << "a configuration file was read";
    EXPECT_TRUE(Empty(FcConfigGetFontDirs(config))) << "a folder of the system's faces was listed";
    // The faces' own names (DejaVu Sans Condensed also names its wider family), and the generic
    // names Qt always lists; with the system's configuration every installed face would be here.
    const QStringList ours = {
        "DejaVu Sans", "DejaVu Sans Condensed", "Liberation Sans", "Sans Serif", "Serif", "Monospace"};
    for (const QString& family : QFontDatabase::families())
        EXPECT_TRUE(ours.contains(family)) << family.toStdString();
    // Message boxes write in the interface face; both stand-ins resolve to themselves.
    EXPECT_EQ(QFontInfo(QGuiApplication::font()).family(), "DejaVu Sans Condensed");
    for (const std::string_view name : {"MS Sans Serif", "Arial"})
        EXPECT_EQ(QFontInfo(ToQFont({.Name = name})).family(), SubstituteFamily(name)) << name;
}

}  // namespace
