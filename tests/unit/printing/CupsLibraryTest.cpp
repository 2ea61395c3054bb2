// The print service's library, opened at the first print.

#include <gtest/gtest.h>

#include <string>

#include "graphics/Exception.h"
#include "printing/CupsLibrary.h"

namespace {

TEST(CupsLibraryTest, TheBuiltInNameOpensWithEveryFunction) {
    const TCupsLibrary& cups = Cups();
// The list macro applies this check to each function name it holds, so a function added to the
// list is tested without a change here.
#define KOVRA_EXPECT_FOUND(name) EXPECT_NE(cups.name, nullptr) << #name;
    KOVRA_CUPS_FUNCTIONS(KOVRA_EXPECT_FOUND)
#undef KOVRA_EXPECT_FOUND
    EXPECT_EQ(&Cups(), &cups) << "opened once";
    EXPECT_GT(cups.ippPort(), 0);
}

TEST(CupsLibraryTest, AMissingOrWrongLibraryIsAPrinterErrorNamingIt) {
    struct TCase {
        const char* fileName;
        const char* why;
    };
    const TCase cases[] = {
        {"libcups-not-installed.so.9", "no such library"},
        {"libz.so.1", "a library without the print functions"},
    };
    for (const TCase& c : cases) {
        try {
            OpenCupsLibrary(c.fileName);
            ADD_FAILURE() << c.why << ": opened";
        } catch (const EPrinter& error) {
            // Searching backwards from position 0 can match only at the start, so the message must
            // begin with this text and may go on with further detail. The library's name in it
            // tells the user which file could not be used.
            const std::string expected = std::string("Printing needs ") + c.fileName + " (package libcups2)";
            EXPECT_EQ(error.Message().rfind(expected, 0), 0u) << c.why << ": " << error.Message();
        }
    }
}

}  // namespace
