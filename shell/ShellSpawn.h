#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace shell {

// How long a started program is watched for an early end, counted from its exec: long enough for a
// cold wine start to fail (0.8-1.0 s measured), short enough to go unnoticed with every window hidden.
constexpr int kStartWatchMs = 2000;

struct SpawnResult {
    bool started = false;
    pid_t pid = -1;    // the started program's process id
    int error = 0;     // errno of the step that failed
    int watchFd = -1;  // read end of the watcher's reports, owned by the caller (AwaitStartVerdict)
};

// Runs `program` (an absolute path) with exactly `argv`, never through a shell, in the folder
// `directory`. The program starts clean whatever this process did before: every signal at its default
// disposition (ignored ones too), an empty signal mask, a session of its own, the caller's environment,
// and no open descriptor but 0, 1 and 2 (opened on /dev/null if the caller had them closed).
//
// Its descriptors 1 and 2 are pipes to a watcher process, which copies each to the caller's own
// standard output and standard error and keeps the last lines of both, in the order they came, of the
// first `watchMs` milliseconds. The watcher wakes only for the program's end (a pidfd, or SIGCHLD
// through a signalfd) and its output. After the watch it reports, then turns into relays (tee) for as
// long as anyone writes there: a relay drops what it cannot pass on (our terminal closed, the journal
// gone) and goes on reading, so the program never writes into a closed pipe because of us; the relays
// hold none of the caller's memory.
//
// The program is started through an intermediate process that is reaped before returning, so it is
// nobody's child here: no zombie stays behind and it outlives the caller. Returns once the program has
// been exec'ed, or with the error of the step that failed (folder change, exec, fork).
SpawnResult SpawnDetached(const std::string& program, const std::vector<std::string>& argv,
                          const std::string& directory, int watchMs = kStartWatchMs);

// What the watcher saw of the program's first moments.
struct StartVerdict {
    enum class Outcome {
        Running,  // still running when the watch ended
        Ended,    // ended during the watch; see status
        Unknown,  // the watcher went away or did not answer in time
    };
    Outcome outcome = Outcome::Unknown;
    int status = 0;      // wait status (WIFEXITED / WIFSIGNALED) when Ended
    std::string output;  // the end of what the program wrote on descriptors 1 and 2 during the watch
};

// Takes the watcher's verdict in as it arrives, for a caller that hears when `watchFd` is readable.
class StartVerdictReader {
public:
    // One read of what is waiting; true once the verdict is complete or the watcher has gone.
    bool ReadFrom(int watchFd);
    // What came so far; Unknown until the verdict is complete, unless `completeOnly` is false, when an
    // end whose output was cut off still counts as an end.
    StartVerdict Verdict(bool completeOnly = false) const;

private:
    std::string bytes_;
    bool done_ = false;
};

// Waits for the watcher's verdict on `watchFd`, at most `timeoutMs` beyond the watch, and closes it.
StartVerdict AwaitStartVerdict(int watchFd, int timeoutMs = kStartWatchMs + 2000);

// The first executable regular file `name` in the folders of $PATH (the system's default path when
// unset). Empty and relative entries are skipped: they would mean our own working folder.
std::string FindOnPath(const std::string& name);

}  // namespace shell
