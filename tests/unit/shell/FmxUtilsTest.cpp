// The launch routine: one call of the shell's execute operation with copies
// of the three texts, no operation, the caller's show command, and the
// owner that the layer above names.
#include <gtest/gtest.h>

#include <optional>

#include <QWidget>

#include "shell/FmxUtils.h"

namespace {

struct ShellCall {
    QWidget* owner;
    bool operationNull;
    std::string file, parameters, directory;
    int showCommand;
    bool textsNonNull;
};

// Puts a recorder in place of the shell for the lifetime of the fixture.
class ShellRecorder {
public:
    ShellRecorder() {
        SetShellExecuteForTesting([this](QWidget* owner, const char* operation, const char* file,
                                         const char* parameters, const char* directory, int showCommand) {
            const bool nonNull = file && parameters && directory;
            calls.push_back({owner, operation == nullptr, nonNull ? file : "", nonNull ? parameters : "",
                             nonNull ? directory : "", showCommand, nonNull});
        });
    }
    ~ShellRecorder() { SetShellExecuteForTesting({}); }
    std::vector<ShellCall> calls;
};

TEST(LaunchFile, HandsTheTextsUnchangedToOneShellCallWithNoOperation) {
    struct Case {
        std::string file, parameters, directory;
        int show;
    };
    const std::vector<Case> cases = {
        {"fly.exe", "-pJETPACK -kc3", "C:\\Kovra", SW_SHOW},
        {"fly.exe", " -kc3", "C:\\kovra", SW_SHOW},  // the leading blank and the lower-case folder stay
        {"", "", "", 0},                             // empty texts are empty strings, not absent ones
        {"a b.exe", "\"quoted arg\" x\\\\y", "D:\\Some Folder\\", 1},
    };
    ShellRecorder shell;
    for (const Case& c : cases) {
        shell.calls.clear();
        LaunchFile(c.file, c.parameters, c.directory, c.show);
        ASSERT_EQ(shell.calls.size(), 1u) << c.file;
        const ShellCall& call = shell.calls[0];
        EXPECT_TRUE(call.operationNull);
        EXPECT_TRUE(call.textsNonNull);
        EXPECT_EQ(call.file, c.file);
        EXPECT_EQ(call.parameters, c.parameters);
        EXPECT_EQ(call.directory, c.directory);
        EXPECT_EQ(call.showCommand, c.show);
    }
    EXPECT_EQ(SW_SHOW, 5);
}

TEST(LaunchFile, EachTextIsCutToItsEightyByteBuffer) {
    ShellRecorder shell;
    const std::string exact(79, 'f'), longer(200, 'p');
    LaunchFile(exact, longer, std::string(80, 'd'), SW_SHOW);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].file, exact);
    EXPECT_EQ(shell.calls[0].parameters, std::string(79, 'p'));
    EXPECT_EQ(shell.calls[0].directory, std::string(79, 'd'));
}

TEST(LaunchFile, TheOwnerIsWhatTheOwnerFunctionNamesAndNoneWithout) {
    ShellRecorder shell;
    const LaunchOwnerFunction program = SetLaunchOwner(nullptr);
    LaunchFile("fly.exe", "", "", SW_SHOW);
    QWidget window;
    SetLaunchOwner([&window] { return &window; });
    LaunchFile("fly.exe", "", "", SW_SHOW);
    SetLaunchOwner([]() -> QWidget* { return nullptr; });
    LaunchFile("fly.exe", "", "", SW_SHOW);
    SetLaunchOwner(program);
    ASSERT_EQ(shell.calls.size(), 3u);
    EXPECT_EQ(shell.calls[0].owner, nullptr);
    EXPECT_EQ(shell.calls[1].owner, &window);
    EXPECT_EQ(shell.calls[2].owner, nullptr);
}

}  // namespace
