// The application object: title rule, error report text, start-up order,
// terminate and the order of exit.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <functional>
#include <optional>

#include "tests/unit/ModelTestSupport.h"
#include "ui/Application.h"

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

// Calls `then` once, at the first paint of the watched window.
class PaintSeen : public QObject {
public:
    PaintSeen(QWidget* window, std::function<void()> then) : then_(std::move(then)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            then_();
        }
        return false;
    }

private:
    std::function<void()> then_;
};

TEST_F(ApplicationLifetime, AWindowLoadsItsTextAtItsFirstShowingAndNothingLoadsItBefore) {
    TApplication app(argc, argv);
    app.CreateForm(F1);
    app.CreateForm(F2);
    bool painted = false;
    bool checked = false;
    std::optional<bool> loadedWhileIdle;
    bool loadedWhenShown = false;
    PaintSeen seen(F1, [&] { painted = true; });
    // Once the main menu has painted and the program has nothing left to do, and a while after.
    const auto connection =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (!painted || checked) return;
            checked = true;
            // Well past the moment a load after the first frame would have started (it once waited
            // 50 ms): a negative can only be seen after a while.
            QTimer::singleShot(300, [&] {
                loadedWhileIdle = F2->IsLoaded();
                F2->Show();
                loadedWhenShown = F2->IsLoaded();
                Application->Terminate();
            });
        });
    EXPECT_EQ(app.Run(), 0);
    QObject::disconnect(connection);
    ASSERT_TRUE(loadedWhileIdle.has_value()) << "the program went idle after the main menu's paint";
    EXPECT_FALSE(*loadedWhileIdle) << "nothing loads after the first frame on its own";
    EXPECT_TRUE(loadedWhenShown);
}

}  // namespace
