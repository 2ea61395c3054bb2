/*
 * Translates Windows-style names into paths on disk below the Wine prefix, matching letter case
 * the way Windows would. Text is first parsed into a Location, a root folder plus components with
 * "." and ".." already applied, and Resolve then walks those components one at a time against the
 * real directories. Names beginning with "/" skip the component matching and are taken exactly as
 * written. Errors travel inside the returned values together with an errno and, where known, the
 * path as far as it was worked out. No state is kept between calls: environment and disk are read
 * anew each time.
 */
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
    // For a drive name this is the drive's folder; for a name starting with "/" it is the whole
    // name, and parts then holds only what a relative file name adds.
    std::string root;
    std::vector<std::string> parts;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Bytes outside A-Z pass through unchanged whatever the locale, so accented letters in UTF-8 names
// must match exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // The size test must come first, because std::equal reads as many characters from b as a has.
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

// Appends parts[from] and everything after it exactly as given, without looking at the disk;
// Resolve uses it to complete the path it reports on failure.
std::string JoinAll(std::string path, const std::vector<std::string>& parts, size_t from) {
    for (size_t i = from; i < parts.size(); ++i) {
        path = Join(path, parts[i]);
    }
    return path;
}

// Applies the components of `text` to `parts`; false when ".." climbs above the start.
bool AppendComponents(std::string_view text, std::vector<std::string>& parts) {
    // Works purely on the text: "a\b\..\c" leaves {a, c} even if b does not exist. Empty
    // components from doubled or trailing separators are dropped. On false, parts keeps what was
    // applied up to the offending "..".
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

// The first character must be a backslash, since "//x" counts as an absolute POSIX name. IsRooted
// also accepts these names, so ParseAbsolute has to test for them before it.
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
    // Drive C is taken as drive_c directly and not checked here; if the folder is missing, Resolve
    // reports NotFound rather than NoSuchDrive.
    if (lower == 'c') {
        location.root = Join(prefix.path, "drive_c");
        return location;
    }
    // Other drives are entries such as "dosdevices/d:", with a lower-case letter. stat follows
    // links, so an entry whose target is gone also gives NoSuchDrive.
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
        // The text is kept whole, so neither ".." nor letter case is treated here; the system
        // resolves the name itself.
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
        // Whatever follows the colon is taken from the drive's root: "C:foo" and "C:\foo" give the
        // same parts, as there is no current folder per drive.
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

// What one directory entry is, following links.
struct EntryState {
    bool fits = false;    // exists and is of the wanted kind
    bool exists = false;  // exists at all (of another kind when !fits)
    bool brokenLink = false;
    int error = 0;  // why it could not be looked at, other than not existing
};

EntryState Inspect(const std::string& path, bool wantFolder) {
    EntryState state;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        state.exists = true;
        // When no folder is demanded, anything that exists fits, folders and devices included;
        // telling them apart is left to the caller.
        state.fits = !wantFolder || S_ISDIR(info.st_mode);
        return state;
    }
    const int error = errno;
    struct stat link {};
    if (error == ENOENT) {
        state.brokenLink = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    } else if (error != ENOTDIR) {
        state.error = error;  // a name too long, a loop of links, a folder we may not search
    }
    return state;
}

struct Match {
    std::optional<std::string> entry;
    PathError error = PathError::NoError;
    int systemError = 0;
};

// Keeps the most telling reason: a plain NotFound gives way to a more specific error, but the
// first specific error is not replaced by later ones.
void Refuse(Match& match, PathError error, int systemError) {
    if (match.error == PathError::NotFound || match.error == PathError::NoError) {
        match.error = error;
        match.systemError = systemError;
    }
}

// The entry of `folder` that `name` stands for, or why there is none: the exact name first, then the
// others that differ only in case, in byte order.
Match MatchEntry(const std::string& folder, const std::string& name, bool wantFolder) {
    Match match;
    // Tries one spelling and returns true once it fits. An entry that exists but is no folder
    // where one is needed is recorded as NotFound with ENOTDIR, and the search goes on, since
    // another spelling may still fit.
    auto consider = [&](const std::string& entry) {
        const EntryState state = Inspect(Join(folder, entry), wantFolder);
        if (state.fits) {
            match.entry = entry;
        } else if (state.error != 0) {
            Refuse(match, PathError::Unreachable, state.error);
        } else if (state.brokenLink) {
            Refuse(match, PathError::BrokenLink, ENOENT);
        } else if (state.exists && match.error == PathError::NoError) {
            match.error = PathError::NotFound;
            match.systemError = ENOTDIR;
        }
        return match.entry.has_value();
    };
    if (consider(name)) {
        // The exact spelling wins without the folder being read, so a folder that may be searched
        // but not listed still works for correctly spelled names.
        match.error = PathError::NoError;
        return match;
    }
    if (match.error == PathError::Unreachable && match.systemError == ENAMETOOLONG) {
        return match;  // so is every other spelling of the same length
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) {
        Refuse(match, PathError::Unreachable, errno);
        return match;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_name != name && EqualIgnoringCase(entry->d_name, name)) {
            candidates.emplace_back(entry->d_name);
        }
    }
    // readdir gives no fixed order; sorting makes the choice repeatable. For "Readme", the entry
    // "README" is tried before "readme" because capitals have lower byte values.
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
        if (consider(candidate)) {
            match.error = PathError::NoError;
            match.systemError = 0;
            return match;
        }
    }
    if (match.error == PathError::NoError) {
        match.error = PathError::NotFound;
        match.systemError = ENOENT;
    }
    return match;
}

MappedPath Resolve(const Location& location, bool lastIsFile) {
    MappedPath mapped;
    if (location.error != PathError::NoError) {
        mapped.error = location.error;
        mapped.systemError = location.systemError;
        // The root stays empty when the parse failed before finding one, for example on a bad
        // prefix; joining would then make up a path starting at "/".
        mapped.path = location.root.empty() ? std::string() : JoinAll(location.root, location.parts, 0);
        return mapped;
    }
    mapped.path = location.root;
    // With no parts, the root is itself the file that was asked for, as with "/usr/bin/env", so it
    // need not be a folder.
    const bool rootMustBeFolder = !(lastIsFile && location.parts.empty());
    const EntryState root = Inspect(mapped.path, rootMustBeFolder);
    if (!root.fits) {
        mapped.error = root.error != 0   ? PathError::Unreachable
                       : root.brokenLink ? PathError::BrokenLink
                                         : PathError::NotFound;
        mapped.systemError = root.error != 0 ? root.error : root.exists ? ENOTDIR : ENOENT;
        mapped.path = JoinAll(mapped.path, location.parts, 0);
        return mapped;
    }
    for (size_t i = 0; i < location.parts.size(); ++i) {
        // Each component must be a folder except the last one of a file name.
        const bool wantFolder = !(lastIsFile && i + 1 == location.parts.size());
        const Match match = MatchEntry(mapped.path, location.parts[i], wantFolder);
        if (!match.entry) {
            mapped.error = match.error;
            mapped.systemError = match.systemError;
            // The part matched so far keeps its spelling on disk and the rest is added as given:
            // if "Games" matched "games" but "Old" is missing, the path ends in
            // "games/Old/run.exe".
            mapped.path = JoinAll(mapped.path, location.parts, i);
            return mapped;
        }
        mapped.path = Join(mapped.path, *match.entry);
    }
    return mapped;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    // The result points to storage owned by the C library, so the folder is copied into the
    // returned string at once.
    const passwd* user = getpwuid(getuid());
    return (user != nullptr && user->pw_dir != nullptr) ? user->pw_dir : "";
}

}  // namespace

MappedPath WinePrefix() {
    MappedPath prefix;
    const char* configured = std::getenv("WINEPREFIX");
    // An empty WINEPREFIX counts as unset. If no home folder is known either, the path stays empty
    // and fails the absolute test below.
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
    // A file name that carries its own root ignores the directory entirely. Network names also
    // pass IsRooted and are refused in ParseAbsolute.
    if (IsPosixAbsolute(file) || HasDrive(file) || IsRooted(file)) {
        return Resolve(ParseAbsolute(file), true);
    }
    Location location = ParseAbsolute(directory);
    // The file's ".." may climb through the directory's parts: "..\run.exe" in "C:\Games" becomes
    // run.exe on the drive's root. A directory such as "/opt/app" has no parts, so the same file
    // name there gives OutsideDrive.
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
        case PathError::BrokenLink:
            return "It is a symbolic link to something that does not exist";
        case PathError::Unreachable:
            return "It cannot be reached";
    }
    // Reached only for a value outside the enumerators; with no default label, a compiler can warn
    // when a new PathError has no text.
    return "";
}

}  // namespace shell
