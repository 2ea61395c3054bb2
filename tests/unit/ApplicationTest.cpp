// The application object: title rule, error report text, start-up order,
// terminate and the order of exit.
#include <gtest/gtest.h>

#include <QTimer>

#include "ModelTestSupport.h"
#include "app/AppIcon.h"
#include "app/Application.h"

namespace {

TEST(TitleRule, FileNameWithoutFolderCutAtTheFirstDotRestLowerCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/kovra", "kovra"},
        {"KOVRA.EXE", "Kovra"},
        {"/opt/a.b/Kovra.tar.gz", "Kovra"},
        {"/x/MyProgram", "Myprogram"},
        {"kovra", "kovra"},
        {"/x/.hidden", ""},
        {"/x/ZZ-Top_2.bin", "Zz-top_2"},
        {"", ""},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(TitleFromExecutable(path), title) << path;
}

TEST(ErrorReportText, AFullStopIsAddedAfterCharactersThatSortAfterIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Printing in progress", "Printing in progress."},
        {"There is no default printer currently selected", "There is no default printer currently selected."},
        {"Done.", "Done."},
        {"", ""},
        {"Code: 5", "Code: 5."},  // '5' sorts after '.'
        {"list-", "list-"},       // '-' sorts before '.'
        {"(x)", "(x)"},
        {"a,", "a,"},
        {"path/", "path/."},
        {"System Error.  Code: 2.\nNo such file or directory",
         "System Error.  Code: 2.\nNo such file or directory."},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorReportText(message), shown) << message;
}

std::vector<std::string>* lifeLog = nullptr;

// Windows that write their construction, visibility at destruction and
// destruction into the log.
template <int N>
class LoggedForm : public TForm {
public:
    LoggedForm() : TForm(Desc()) {
        lifeLog->push_back("create " + std::to_string(N));
        BindHandlers({});
    }
    ~LoggedForm() override {
        lifeLog->push_back("destroy " + std::to_string(N) + (isVisible() ? " visible" : ""));
    }
    static FormDescription Desc() {
        FormDescription d = TestDescription(50, 40);
        d.BorderStyle = N == 1 ? bsNone : bsDialog;
        return d;
    }
};

LoggedForm<1>* F1;
LoggedForm<2>* F2;
LoggedForm<3>* F3;

// The log the windows write to, set for each test and cleared after it however
// it ends, and the arguments its application starts with.
class ApplicationLifetime : public ::testing::Test {
protected:
    void SetUp() override { lifeLog = &log; }
    void TearDown() override { lifeLog = nullptr; }

    std::vector<std::string> log;
    int argc = 1;
    char name[16] = "/tmp/Kovra.bin";
    char* argv[2] = {name, nullptr};
};

TEST_F(ApplicationLifetime, FormsAreRegisteredInOrderAndDestroyedInReverseAllHiddenFirst) {
    {
        TApplication app(argc, argv);
        app.Initialize();
        app.CreateForm(F1);
        app.CreateForm(F2);
        app.CreateForm(F3);
        EXPECT_EQ(app.MainForm(), F1);
        EXPECT_FALSE(F1->isVisible());                          // built hidden
        EXPECT_TRUE(F1->testAttribute(Qt::WA_WState_Created));  // the main window's native window exists
        bool ranToEnd = false;
        QTimer::singleShot(0, [&] {
            F2->Show();
            F3->Show();
            Application->Terminate();
            ranToEnd = F1->isVisible();  // the handler runs on after asking to end
        });
        EXPECT_EQ(app.Run(), 0);
        EXPECT_TRUE(ranToEnd);
        EXPECT_EQ(F1, nullptr);  // references are cleared as their windows go
    }
    EXPECT_EQ(log, (std::vector<std::string>{"create 1", "create 2", "create 3", "destroy 3", "destroy 2",
                                             "destroy 1"}));
}

TEST_F(ApplicationLifetime, ClosingTheMainWindowEndsTheProgramClosingAnotherHidesIt) {
    TApplication app(argc, argv);
    app.CreateForm(F1);
    app.CreateForm(F2);
    bool secondHidden = false;
    QTimer::singleShot(0, [&] {
        F2->Show();
        F2->Close();
        secondHidden = !F2->isVisible();
        F1->Close();
    });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(secondHidden);
}

TEST_F(ApplicationLifetime, EveryWindowCompletesItsLoadingOnceTheMainMenuIsPainted) {
    TApplication app(argc, argv);
    app.CreateForm(F1);
    app.CreateForm(F2);
    EXPECT_FALSE(F2->Loaded());
    bool allLoaded = false;
    QTimer poll;
    int rounds = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        allLoaded = F1->Loaded() && F2->Loaded();
        if (allLoaded || ++rounds > 500) Application->Terminate();
    });
    poll.start(10);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(allLoaded);  // F2 was never shown: its loading followed the main window's first paint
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
