/*
 * Scratch files and environment variables that undo themselves when their scope ends. A folder
 * object makes its directory on construction and deletes it with its contents on destruction; a
 * variable object keeps the earlier value and puts it back. The free functions clean up nothing
 * themselves, so what they make should lie inside such a folder.
 */
#pragma once

// Small helpers shared by the launch tests: a temporary folder, environment overrides, files.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace shelltest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-shell-XXXXXX").string();
        // mkdtemp rewrites the X's in place, so pattern holds the real name afterwards; on failure
        // path_ stays empty.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = std::filesystem::canonical(pattern);
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

private:
    std::filesystem::path path_;
};

// Sets (or with nullopt, unsets) one environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

    std::string name_;
    // Nullopt means the variable was unset, which is restored as unset and not as empty.
    std::optional<std::string> old_;
};

inline void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

inline void MakeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // before chmod sets a mode that may forbid writing.
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
}

}  // namespace shelltest
