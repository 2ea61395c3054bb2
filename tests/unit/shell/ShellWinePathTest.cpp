/*
 * Checks how shell::MapDirectory and shell::MapFile turn Windows-style names into paths on disk,
 * and how shell::WinePrefix picks the prefix. The fixture builds a small folder tree and points
 * WINEPREFIX at it before a test body runs. The mapping calls take no prefix argument, so the
 * environment is what links fixture and code. Two tables feed one parameterized test that compares
 * error, errno value and path; separate tests cover names differing in case and the choice of
 * prefix.
 */
#include "shell/ShellWinePath.h"

#include "tests/unit/CaseName.h"
#include "tests/unit/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

using shell::PathError;

// root/prefix is the Wine prefix, with drive D: linked to root/other; root/posix is a plain folder;
// root/cwd is the test's working folder, which must never be searched.
class ShellWinePathTest : public testing::Test {
protected:
    void SetUp() override {
        shelltest::MakeFolder(root_ / "prefix/drive_c/Kovra/Bin");
        shelltest::MakeFolder(root_ / "prefix/drive_c/Program Files");
        shelltest::MakeFolder(root_ / "prefix/dosdevices");
        shelltest::MakeFolder(root_ / "other/Data");
        shelltest::MakeFolder(root_ / "cwd");
        shelltest::MakeFile(root_ / "prefix/drive_c/Kovra/fly.exe", "MZ");
        shelltest::MakeFile(root_ / "prefix/drive_c/Kovra/Bin/tool", "");
        shelltest::MakeFile(root_ / "posix/tool", "");
        shelltest::MakeFile(root_ / "cwd/elsewhere.exe", "");
        // Drive D: exists solely through this link, while C: has no link here and must still map
        // to drive_c.
        std::filesystem::create_directory_symlink(root_ / "other", root_ / "prefix/dosdevices/d:");
        // The working folder holds elsewhere.exe, so a lookup that fell back to it would find the
        // file and break the table's NotFound row.
        ASSERT_EQ(chdir((root_ / "cwd").c_str()), 0);
    }
    // Leaves root_ before its destructor runs, since members are destroyed after TearDown.
    void TearDown() override { std::filesystem::current_path(oldCwd_); }

    // Expected paths in the tables are relative to root; "{root}" in a name stands for it.
    std::string Expand(const std::string& text) const {
        std::string expanded = text;
        // Replaces the first marker alone; 6 is the length of "{root}".
        if (const size_t at = expanded.find("{root}"); at != std::string::npos) {
            expanded.replace(at, 6, root_.Path().string());
        }
        return expanded;
    }
    std::string Under(const std::string& relative) const { return root_ / relative; }

    // Read during construction, before SetUp changes folder. prefix_ must stay declared after
    // root_, because its value is built from it.
    std::filesystem::path oldCwd_ = std::filesystem::current_path();
    shelltest::TempFolder root_;
    shelltest::ScopedEnv prefix_{"WINEPREFIX", root_ / "prefix"};
};

struct MapCase {
    const char* directory;
    const char* file;  // null: map the directory alone
    PathError error;
    // The errno value behind the error: ENOENT for a missing part, ENOTDIR where a file stands in
    // a folder's place, 0 where the name is rejected by its form.
    int systemError;
    const char* expected;  // relative to root; for NotFound the best-effort path
};

std::string MapCaseName(const testing::TestParamInfo<MapCase>& info) {
    // gtest wants unique names without backslashes or colons, so the raw paths can't serve as they
    // are.
    return casename::CaseName({info.param.directory, info.param.file ? info.param.file : ""}, info.index);
}

class ShellMapTableTest : public ShellWinePathTest, public testing::WithParamInterface<MapCase> {};

TEST_P(ShellMapTableTest, MapsIntoThePrefix) {
    const MapCase& c = GetParam();
    const std::string directory = Expand(c.directory);
    // Null and empty differ: null calls MapDirectory, while "" goes to MapFile, which must answer
    // Empty.
    const shell::MappedPath mapped =
        c.file == nullptr ? shell::MapDirectory(directory) : shell::MapFile(Expand(c.file), directory);
    EXPECT_EQ(mapped.error, c.error);
    EXPECT_EQ(mapped.systemError, c.systemError);
    if (c.expected != nullptr) {
        EXPECT_EQ(mapped.path, Under(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ShellMapTableTest,
    testing::Values(
        MapCase{"C:\\Kovra", nullptr, PathError::NoError, 0, "prefix/drive_c/Kovra"},
        MapCase{"C:\\kovra", nullptr, PathError::NoError, 0, "prefix/drive_c/Kovra"},
        MapCase{"c:/KOVRA/bin", nullptr, PathError::NoError, 0, "prefix/drive_c/Kovra/Bin"},
        MapCase{"C:\\Kovra\\.\\Bin\\..\\\\", nullptr, PathError::NoError, 0, "prefix/drive_c/Kovra"},
        MapCase{"C:\\program files", nullptr, PathError::NoError, 0, "prefix/drive_c/Program Files"},
        MapCase{"C:", nullptr, PathError::NoError, 0, "prefix/drive_c"},
        MapCase{"C:Kovra", nullptr, PathError::NoError, 0, "prefix/drive_c/Kovra"},
        MapCase{"\\Kovra", nullptr, PathError::NoError, 0, "prefix/drive_c/Kovra"},
        MapCase{"d:\\data", nullptr, PathError::NoError, 0, "prefix/dosdevices/d:/Data"},
        MapCase{"{root}/posix", nullptr, PathError::NoError, 0, "posix"},
        MapCase{"C:\\Missing\\Deeper", nullptr, PathError::NotFound, ENOENT, "prefix/drive_c/Missing/Deeper"},
        MapCase{"C:\\Kovra\\fly.exe", nullptr, PathError::NotFound, ENOTDIR, nullptr},
        MapCase{"{root}/POSIX", nullptr, PathError::NotFound, ENOENT, nullptr},  // kept exactly as written
        MapCase{"C:\\..", nullptr, PathError::OutsideDrive, 0, nullptr},
        MapCase{"C:\\Kovra\\..\\..\\..\\etc", nullptr, PathError::OutsideDrive, 0, nullptr},
        MapCase{"C:/Kovra/../../prefix/drive_c", nullptr, PathError::OutsideDrive, 0, nullptr},
        MapCase{"Kovra", nullptr, PathError::NotAbsolute, 0, nullptr},
        MapCase{".", nullptr, PathError::NotAbsolute, 0, nullptr},
        MapCase{"", nullptr, PathError::Empty, 0, nullptr},
        MapCase{"\\\\server\\share", nullptr, PathError::Unsupported, 0, nullptr},
        MapCase{"\\\\?\\C:\\Kovra", nullptr, PathError::Unsupported, 0, nullptr},
        MapCase{"E:\\", nullptr, PathError::NoSuchDrive, ENOENT, nullptr}),
    MapCaseName);

// A full path in file overrides the directory, and a relative one starts from it: Bin with
// ..\fly.exe gives Kovra/fly.exe. A Unix directory is its own upper bound, so ../posix/tool is
// refused although that file exists. Its own spelling is kept, yet names below it match in any
// case, as TOOL shows.
INSTANTIATE_TEST_SUITE_P(
    Files, ShellMapTableTest,
    testing::Values(
        MapCase{"C:\\Kovra", "fly.exe", PathError::NoError, 0, "prefix/drive_c/Kovra/fly.exe"},
        MapCase{"C:\\kovra", "FLY.EXE", PathError::NoError, 0, "prefix/drive_c/Kovra/fly.exe"},
        MapCase{"C:\\Kovra", "bin\\Tool", PathError::NoError, 0, "prefix/drive_c/Kovra/Bin/tool"},
        MapCase{"C:\\Kovra\\Bin", "..\\fly.exe", PathError::NoError, 0, "prefix/drive_c/Kovra/fly.exe"},
        MapCase{"C:\\Program Files", "C:\\KOVRA\\Fly.exe", PathError::NoError, 0,
                "prefix/drive_c/Kovra/fly.exe"},
        MapCase{"C:\\Kovra", "{root}/posix/tool", PathError::NoError, 0, "posix/tool"},
        MapCase{"{root}/posix", "TOOL", PathError::NoError, 0, "posix/tool"},
        MapCase{"C:\\Kovra", "nofly.exe", PathError::NotFound, ENOENT, "prefix/drive_c/Kovra/nofly.exe"},
        MapCase{"C:\\Kovra", "elsewhere.exe", PathError::NotFound, ENOENT, nullptr},  // not in our own cwd
        MapCase{"C:\\Kovra", "sh", PathError::NotFound, ENOENT, nullptr},             // not on PATH
        MapCase{"C:\\Kovra", "fly.exe\\x", PathError::NotFound, ENOTDIR, nullptr},
        MapCase{"C:\\Kovra", "..\\..\\x", PathError::OutsideDrive, 0, nullptr},
        MapCase{"{root}/posix", "../posix/tool", PathError::OutsideDrive, 0, nullptr},
        MapCase{"C:\\Kovra", "", PathError::Empty, 0, nullptr},
        MapCase{"Kovra", "fly.exe", PathError::NotAbsolute, 0, nullptr}),
    MapCaseName);

TEST_F(ShellWinePathTest, ExactCaseWinsOverAnotherSpelling) {
    shelltest::MakeFolder(Under("prefix/drive_c/KOVRA"));
    EXPECT_EQ(shell::MapDirectory("C:\\KOVRA").path, Under("prefix/drive_c/KOVRA"));
    EXPECT_EQ(shell::MapDirectory("C:\\Kovra").path, Under("prefix/drive_c/Kovra"));
}

// The exact spelling is a file, which can't serve as a folder, so the differently spelled folder
// must win.
TEST_F(ShellWinePathTest, FolderComponentSkipsAFileOfTheSameName) {
    shelltest::MakeFile(Under("prefix/drive_c/games"), "");
    shelltest::MakeFolder(Under("prefix/drive_c/Games"));
    EXPECT_EQ(shell::MapDirectory("C:\\games").path, Under("prefix/drive_c/Games"));
}

// Uses no fixture, as that would set WINEPREFIX. The test makes no .wine folder, so Ok() doesn't
// depend on one being there. A relative prefix must surface as BadPrefix from MapDirectory too,
// not as NotFound.
TEST(ShellWinePrefixTest, FallsBackToHomeAndRefusesARelativePrefix) {
    {
        shelltest::ScopedEnv prefix("WINEPREFIX", std::nullopt);
        shelltest::ScopedEnv home("HOME", "/home/pilot");
        EXPECT_EQ(shell::WinePrefix().path, "/home/pilot/.wine");
        EXPECT_TRUE(shell::WinePrefix().Ok());
    }
    {
        shelltest::ScopedEnv prefix("WINEPREFIX", "relative/prefix");
        EXPECT_EQ(shell::WinePrefix().error, PathError::BadPrefix);
        EXPECT_EQ(shell::MapDirectory("C:\\Kovra").error, PathError::BadPrefix);
    }
}

}  // namespace
