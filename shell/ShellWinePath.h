#pragma once

#include <string>
#include <string_view>

namespace shell {

// How Windows folder and file names of a launch request reach this file system.
//
// Drive C: is the Wine prefix's drive_c (the prefix is $WINEPREFIX, else ~/.wine); any other
// drive letter goes through the prefix's dosdevices/<letter>: link, as Wine's own. A name that
// starts with a single "\" means the root of drive C:. Both "\" and "/" separate; "C:name" is
// taken from the drive's root. Each component is matched to what exists on disk without regard
// to the case of ASCII letters (an exact match wins, then the first in byte order), so
// "C:\Kovra" and "C:\kovra" reach the same folder. ".." is applied to the name itself, like
// Windows does, and may not climb above the drive's root.
//
// A name starting with "/" is taken as a POSIX path and kept exactly as written. Relative folder
// names, network paths ("\\server\share") and device paths are refused: there is no current
// directory of the launcher that would make sense for the started program.
enum class PathError {
    NoError,
    Empty,         // no name given
    NotAbsolute,   // a relative folder name
    Unsupported,   // network or device path
    BadPrefix,     // no usable Wine prefix location
    NoSuchDrive,   // the drive letter is not set up in the prefix
    OutsideDrive,  // ".." climbs above the drive root (or above a POSIX folder)
    NotFound,      // a component is missing, or of the wrong kind (ENOTDIR); see systemError
    BrokenLink,    // a component is a symbolic link to nothing
    Unreachable,   // a component cannot be looked at: systemError says why (too long, link loop, access)
};

struct MappedPath {
    PathError error = PathError::NoError;
    int systemError = 0;  // errno for NotFound, BrokenLink, Unreachable and NoSuchDrive
    // The path on disk. When a component is missing: the part found, then the rest as written.
    std::string path;

    bool Ok() const { return error == PathError::NoError; }
};

// The Wine prefix folder; BadPrefix when $WINEPREFIX is relative or no home folder is known.
MappedPath WinePrefix();

// The working folder `directory` on disk; it must exist and be a folder.
MappedPath MapDirectory(std::string_view directory);

// The file `file` on disk: a bare name or a relative one is taken in `directory` (with its
// components matched the same way), an absolute one by itself. The result must exist; it may be
// of any type.
MappedPath MapFile(std::string_view file, std::string_view directory);

// A short English account of the error, without the system error text.
std::string DescribePathError(PathError error);

}  // namespace shell
