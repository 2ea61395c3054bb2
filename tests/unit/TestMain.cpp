// One QApplication for every test, on Qt's offscreen platform unless told
// otherwise, with the built-in typefaces loaded as the program loads them
// and the program's layers connected as its entry connects them.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/FormRegistry.h"
#include "graphics/Graphics.h"

namespace {

// With CI set, a skip can only mean a missing tool that the set-up should have installed: the case
// fails. This printer stands in for gtest's own, which reports a skip in words that ctest takes for
// a skipped case whatever the exit code.
class TSkipFailsPrinter : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        std::printf("[ RUN      ] %s.%s\n", test.test_suite_name(), test.name());
    }
    void OnTestPartResult(const testing::TestPartResult& part) override {
        if (part.type() != testing::TestPartResult::kSuccess) {
            std::printf("%s:%d: %s\n%s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                        part.skipped() ? "Skipped, which fails with CI set" : "Failure", part.message());
        }
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        const bool ok = test.result()->Passed() && !test.result()->Skipped();
        std::printf("[ %s ] %s.%s\n", ok ? "      OK" : " FAILED ", test.test_suite_name(), test.name());
        failed_ += ok ? 0 : 1;
    }
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        std::printf("[==========] %d cases ran, %d failed or skipped.\n", unit.test_to_run_count(), failed_);
        std::fflush(stdout);
    }
    int failed_ = 0;
};

bool SkipsFail() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    LoadBuiltInFonts();
    PrepareProgram();
    testing::InitGoogleTest(&argc, argv);
    if (SkipsFail() && !testing::GTEST_FLAG(list_tests)) {
        testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new TSkipFailsPrinter);
    }
    const int result = RUN_ALL_TESTS();
    if (SkipsFail() && testing::UnitTest::GetInstance()->skipped_test_count() > 0) {
        return 1;
    }
    return result;
}
