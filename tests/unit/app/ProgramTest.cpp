// What the top of the program gives the layers below: the window icon as
// drawn, and the main window as the owner of what a launch shows.
#include <gtest/gtest.h>

#include <QIcon>

#include "app/AppIcon.h"
#include "app/FormRegistry.h"
#include "shell/FmxUtils.h"
#include "tests/unit/ModelTestSupport.h"
#include "ui/Application.h"

namespace {

class TMainWindowStub : public TForm {
public:
    TMainWindowStub() : TForm(TestDescription(40, 30)) { BindHandlers({}); }
};
class TOtherWindowStub : public TForm {
public:
    TOtherWindowStub() : TForm(TestDescription(40, 30)) { BindHandlers({}); }
};
TMainWindowStub* MainStub = nullptr;
TOtherWindowStub* OtherStub = nullptr;

TEST(ProgramWiring, ALaunchIsOwnedByTheMainWindowOrByNoneWithoutAnApplication) {
    std::vector<QWidget*> owners;
    QWidget* main = nullptr;
    SetShellExecuteForTesting([&owners](QWidget* owner, const char*, const char*, const char*, const char*,
                                        int) { owners.push_back(owner); });
    PrepareProgram();
    ASSERT_EQ(Application, nullptr);
    LaunchFile("fly.exe", "", "", SW_SHOW);
    {
        int argc = 1;
        char name[] = "kovra";
        char* argv[] = {name, nullptr};
        TApplication app(argc, argv);
        app.CreateForm(MainStub);
        app.CreateForm(OtherStub);
        OtherStub->Show();
        main = MainStub;
        LaunchFile("fly.exe", "", "", SW_SHOW);
    }
    SetShellExecuteForTesting({});
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0], nullptr);
    EXPECT_EQ(owners[1], main) << "the main window, not the window that asked";
}

TEST(ProgramWiring, ThePreparedProgramHasTheIconAsItsWindowIcon) {
    PrepareProgram();
    const QImage shown =
        QApplication::windowIcon().pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, ProgramIconImage().convertToFormat(QImage::Format_ARGB32));
}

// The window icon is built from the pixel table; it must stay the icon as drawn
// (kovra-icon --pixels writes the table again after a change to the drawing).
TEST(ProgramIconTest, TheWindowIconIsTheIconAsDrawn) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    const QImage shown = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, ProgramIconImage().convertToFormat(QImage::Format_ARGB32));
}

TEST(ProgramIconTest, APixelTableReadsBackAsTheImageItWasWrittenFrom) {
    const QImage drawn = ProgramIconImage().convertToFormat(QImage::Format_ARGB32);
    const std::vector<std::string> rows = IconPixelRows(drawn);
    ASSERT_EQ(rows.size(), 32u);
    std::vector<const char*> table;
    for (const std::string& row : rows) table.push_back(row.c_str());
    EXPECT_EQ(IconFromPixelRows(table), drawn);

    QImage offPalette = drawn;
    offPalette.setPixel(5, 5, qRgb(1, 2, 3));
    EXPECT_TRUE(IconPixelRows(offPalette).empty());
}

TEST(ProgramIconTest, AMalformedPixelTableGivesNoImage) {
    const std::vector<std::vector<const char*>> cases = {
        {"..", "."},      // a short row
        {"..", "..."},    // a long row
        {"0f", "g."},     // not a hexadecimal digit
        {"0F", ".."},     // upper case is not written
        {"..", nullptr},  // a missing row
    };
    for (const auto& table : cases) EXPECT_TRUE(IconFromPixelRows(table).isNull()) << table[0];
    const std::vector<const char*> good = {".f", "0."};
    const QImage image = IconFromPixelRows(good);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 0));
}

}  // namespace
