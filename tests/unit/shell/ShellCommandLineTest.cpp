#include "shell/ShellCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/CaseName.h"

namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> args;
};

class ShellSplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(ShellSplitCommandLineTest, SplitsLikeTheWindowsRuntime) {
    EXPECT_EQ(shell::SplitCommandLine(GetParam().text), GetParam().args)
        << "text: [" << GetParam().text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellSplitCommandLineTest,
    testing::Values(
        // Blanks only separate.
        SplitCase{"", {}}, SplitCase{" \t  ", {}}, SplitCase{"-pJETPACK -kc3", {"-pJETPACK", "-kc3"}},
        SplitCase{" -kc3", {"-kc3"}}, SplitCase{"a\t b  ", {"a", "b"}}, SplitCase{"a\nb", {"a\nb"}},
        // Quotes group and may start or end inside a word.
        SplitCase{"\"a b\" c", {"a b", "c"}}, SplitCase{"a\"b c\"d", {"ab cd"}},
        SplitCase{"\"unterminated quote", {"unterminated quote"}}, SplitCase{"\"\"", {""}},
        SplitCase{"a \"\" b", {"a", "", "b"}}, SplitCase{"a\"\"b", {"ab"}},
        // "" inside quotes is a literal quote and quoting goes on.
        SplitCase{"\"a\"\"b c\"", {"a\"b c"}}, SplitCase{"\"\"\"", {"\""}},
        SplitCase{"\"\"\"\" x", {"\"", "x"}},
        // Backslashes are literal unless they precede a quote.
        SplitCase{"a\\b\\\\c\\", {"a\\b\\\\c\\"}}, SplitCase{"\\\"a", {"\"a"}},
        SplitCase{"\\\\\"a b\"", {"\\a b"}}, SplitCase{"\\\\\\\"a b", {"\\\"a", "b"}},
        SplitCase{"\"c:\\dir\\\\\" next", {"c:\\dir\\", "next"}}, SplitCase{"\"a\\\"b\"", {"a\"b"}}),
    [](const testing::TestParamInfo<SplitCase>& info) {
        return casename::CaseName({info.param.text}, info.index);
    });

}  // namespace
