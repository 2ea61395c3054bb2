#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace shell {

struct SpawnResult {
    bool started = false;
    pid_t pid = -1;  // the started program's process id
    int error = 0;   // errno of the step that failed
};

// Runs `program` (an absolute path) with exactly `argv`, never through a shell, in the folder
// `directory`. The program gets a session of its own, the caller's environment, an empty signal
// mask, and no open descriptor but 0, 1 and 2 (opened on /dev/null if the caller had them closed).
// It is started through an intermediate process that is reaped before returning, so it is nobody's
// child here: no zombie stays behind and it outlives the caller. Returns once the program has been
// exec'ed, or with the error of the step that failed (folder change, exec, fork).
SpawnResult SpawnDetached(const std::string& program, const std::vector<std::string>& argv,
                          const std::string& directory);

// The first executable regular file `name` in the folders of $PATH (the system's default path when
// unset). Empty and relative entries are skipped: they would mean our own working folder.
std::string FindOnPath(const std::string& name);

}  // namespace shell
