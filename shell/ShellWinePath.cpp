#include "shell/ShellWinePath.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace shell {

namespace {

// A name split into a root folder on disk and the components below it, still to be matched.
struct Location {
    PathError error = PathError::NoError;
    int systemError = 0;
    std::string root;
    std::vector<std::string> parts;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string joined = folder;
    if (joined.empty() || joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

std::string JoinAll(std::string path, const std::vector<std::string>& parts, size_t from) {
    for (size_t i = from; i < parts.size(); ++i) {
        path = Join(path, parts[i]);
    }
    return path;
}

// Applies the components of `text` to `parts`; false when ".." climbs above the start.
bool AppendComponents(std::string_view text, std::vector<std::string>& parts) {
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = pos;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        const std::string_view part = text.substr(pos, end - pos);
        if (part == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        pos = end + 1;
    }
    return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(std::string_view text) { return text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':'; }

bool IsNetworkOrDevice(std::string_view text) {
    return text.size() >= 2 && text[0] == '\\' && IsSeparator(text[1]);
}

bool IsPosixAbsolute(std::string_view text) { return !text.empty() && text[0] == '/'; }

bool IsRooted(std::string_view text) { return !text.empty() && text[0] == '\\'; }

Location DriveRoot(char letter) {
    Location location;
    const MappedPath prefix = WinePrefix();
    if (!prefix.Ok()) {
        location.error = prefix.error;
        return location;
    }
    const char lower = AsciiLower(letter);
    if (lower == 'c') {
        location.root = Join(prefix.path, "drive_c");
        return location;
    }
    location.root = Join(prefix.path, std::string("dosdevices/") + lower + ':');
    struct stat info {};
    if (stat(location.root.c_str(), &info) != 0) {
        location.error = PathError::NoSuchDrive;
        location.systemError = errno;
    }
    return location;
}

// An absolute name of either kind; NotAbsolute for a relative one.
Location ParseAbsolute(std::string_view text) {
    Location location;
    if (text.empty()) {
        location.error = PathError::Empty;
        return location;
    }
    if (IsPosixAbsolute(text)) {
        location.root = std::string(text);
        return location;
    }
    if (IsNetworkOrDevice(text)) {
        location.error = PathError::Unsupported;
        return location;
    }
    std::string_view rest;
    if (HasDrive(text)) {
        location = DriveRoot(text[0]);
        rest = text.substr(2);
    } else if (IsRooted(text)) {
        location = DriveRoot('C');
        rest = text.substr(1);
    } else {
        location.error = PathError::NotAbsolute;
        return location;
    }
    if (location.error == PathError::NoError && !AppendComponents(rest, location.parts)) {
        location.error = PathError::OutsideDrive;
    }
    return location;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The entry of `folder` that `name` stands for, or nullopt with `error` set.
std::optional<std::string> MatchEntry(const std::string& folder, const std::string& name, bool wantFolder,
                                      int& error) {
    auto fits = [&](const std::string& entry) {
        const std::string path = Join(folder, entry);
        return wantFolder ? IsFolder(path) : Exists(path);
    };
    if (fits(name)) {
        return name;
    }
    const bool exactExists = Exists(Join(folder, name));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) {
        error = errno;
        return std::nullopt;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(dir.get())) {
        if (EqualIgnoringCase(entry->d_name, name)) {
            candidates.emplace_back(entry->d_name);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
        if (fits(candidate)) {
            return candidate;
        }
    }
    error = (exactExists || !candidates.empty()) ? ENOTDIR : ENOENT;
    return std::nullopt;
}

MappedPath Resolve(const Location& location, bool lastIsFile) {
    MappedPath mapped;
    if (location.error != PathError::NoError) {
        mapped.error = location.error;
        mapped.systemError = location.systemError;
        mapped.path = location.root.empty() ? std::string() : JoinAll(location.root, location.parts, 0);
        return mapped;
    }
    mapped.path = location.root;
    const bool rootMustBeFolder = !(lastIsFile && location.parts.empty());
    if (rootMustBeFolder ? !IsFolder(mapped.path) : !Exists(mapped.path)) {
        mapped.error = PathError::NotFound;
        mapped.systemError = Exists(mapped.path) ? ENOTDIR : ENOENT;
        mapped.path = JoinAll(mapped.path, location.parts, 0);
        return mapped;
    }
    for (size_t i = 0; i < location.parts.size(); ++i) {
        const bool wantFolder = !(lastIsFile && i + 1 == location.parts.size());
        int error = 0;
        const std::optional<std::string> entry =
            MatchEntry(mapped.path, location.parts[i], wantFolder, error);
        if (!entry) {
            mapped.error = PathError::NotFound;
            mapped.systemError = error;
            mapped.path = JoinAll(mapped.path, location.parts, i);
            return mapped;
        }
        mapped.path = Join(mapped.path, *entry);
    }
    return mapped;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    const passwd* user = getpwuid(getuid());
    return (user != nullptr && user->pw_dir != nullptr) ? user->pw_dir : "";
}

}  // namespace

MappedPath WinePrefix() {
    MappedPath prefix;
    const char* configured = std::getenv("WINEPREFIX");
    if (configured != nullptr && *configured != '\0') {
        prefix.path = configured;
    } else {
        const std::string home = HomeFolder();
        prefix.path = home.empty() ? std::string() : Join(home, ".wine");
    }
    // Wine itself refuses a relative prefix; so do we, rather than use our own working folder.
    if (!IsPosixAbsolute(prefix.path)) {
        prefix.error = PathError::BadPrefix;
    }
    return prefix;
}

MappedPath MapDirectory(std::string_view directory) { return Resolve(ParseAbsolute(directory), false); }

MappedPath MapFile(std::string_view file, std::string_view directory) {
    if (file.empty()) {
        MappedPath mapped;
        mapped.error = PathError::Empty;
        return mapped;
    }
    if (IsPosixAbsolute(file) || HasDrive(file) || IsRooted(file)) {
        return Resolve(ParseAbsolute(file), true);
    }
    Location location = ParseAbsolute(directory);
    if (location.error == PathError::NoError && !AppendComponents(file, location.parts)) {
        location.error = PathError::OutsideDrive;
    }
    return Resolve(location, true);
}

std::string DescribePathError(PathError error) {
    switch (error) {
        case PathError::NoError:
            return "";
        case PathError::Empty:
            return "No name was given";
        case PathError::NotAbsolute:
            return "The folder name is not a full path";
        case PathError::Unsupported:
            return "Network and device paths are not supported";
        case PathError::BadPrefix:
            return "WINEPREFIX is not an absolute path, or no home folder is known";
        case PathError::NoSuchDrive:
            return "The drive is not set up in the Wine prefix";
        case PathError::OutsideDrive:
            return "The name leads outside its drive";
        case PathError::NotFound:
            return "Not found";
    }
    return "";
}

}  // namespace shell
