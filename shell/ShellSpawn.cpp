#include "shell/ShellSpawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace shell {

namespace {

// Messages to the caller, each one write on the report pipe: a Report, for kOutput followed by
// `value` bytes of the program's output.
enum ReportKind : int32_t { kStartedPid = 1, kFailed = 2, kRunning = 3, kEnded = 4, kOutput = 5 };

struct Report {
    int32_t kind;
    int32_t value;
};

// The relay after the watch: GNU tee told to warn and go on when an output fails, with /dev/null as a
// second output that never does, keeps reading for as long as the program writes, whatever became of
// our terminal or journal. cat would stop at its first failed write, and the program's next write would
// end it with SIGPIPE.
constexpr char kRelay[] = "/usr/bin/tee";
constexpr int kKeptOutput = 16384;  // bytes of the program's output kept for the report: a crash report of
                                    // wine's debugger takes about 5000

// Everything the child side needs, prepared before fork: after it only async-signal-safe calls.
struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* directory;
    int reportFd;
    int maxFd;
    int watchMs;
};

void WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void SendReport(int fd, int32_t kind, int32_t value) {
    const Report report{kind, value};
    WriteAll(fd, &report, sizeof report);
}

[[noreturn]] void FailChild(int fd, int error) {
    SendReport(fd, kFailed, error);
    _exit(127);
}

// Every disposition back to the default, ignored ones included (libcups, for one, ignores SIGPIPE in
// the process that prints), and nothing blocked. Handlers would be reset by exec anyway; an ignored
// signal would stay ignored.
void ResetSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        sigaction(signal, &standard,
                  nullptr);  // fails harmlessly for SIGKILL, SIGSTOP and the C library's own
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool OpenMissingStandardFds() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDWR) != fd) {
            return false;
        }
    }
    return true;
}

// Without close_range: list /proc/self/fd with raw getdents64 (no malloc after fork).
bool MarkCloseOnExecFromProc() {
    const int dirFd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return false;
    }
    alignas(8) char buffer[4096];
    long length = 0;
    while ((length = syscall(SYS_getdents64, dirFd, buffer, sizeof buffer)) > 0) {
        for (long offset = 0; offset < length;) {
            struct Entry {
                uint64_t inode;
                int64_t next;
                unsigned short size;
                unsigned char type;
                char name[1];
            };
            const auto* entry = reinterpret_cast<const Entry*>(buffer + offset);
            int fd = 0;
            bool numeric = entry->name[0] != '\0';
            for (const char* c = entry->name; *c != '\0'; ++c) {
                numeric = numeric && *c >= '0' && *c <= '9';
                fd = fd * 10 + (*c - '0');
            }
            if (numeric && fd > 2 && fd != dirFd) {
                fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            offset += entry->size;
        }
    }
    close(dirFd);
    return length == 0;
}

void MarkCloseOnExecUpTo(int maxFd) {
    for (int fd = 3; fd < maxFd; ++fd) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Everything above 2 goes away at exec.
void MarkOtherFdsCloseOnExec(int maxFd) {
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    if (!MarkCloseOnExecFromProc()) {
        MarkCloseOnExecUpTo(maxFd);
    }
}

// The program's process: its descriptors 1 and 2 are the watcher's pipes; an exec failure goes to
// `execFd`.
[[noreturn]] void RunProgram(const ChildPlan& plan, int execFd, int outFd, int errFd) {
    ResetSignals();
    int error = 0;
    if (chdir(plan.directory) != 0) {
        error = errno;
    } else if (dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) {
        error = errno;
    } else {
        MarkOtherFdsCloseOnExec(plan.maxFd);
        execve(plan.program, plan.argv, plan.envp);
        error = errno;
    }
    WriteAll(execFd, &error, sizeof error);
    _exit(127);
}

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The last kKeptOutput bytes of what the program wrote on either stream, in the order it came, without
// allocating.
struct OutputTail {
    char bytes[kKeptOutput];
    int size = 0;
    int lastStream = -1;

    void Add(int stream, const char* data, int length) {
        // A line that one stream left open ends where the other one speaks, so the two do not run together.
        if (stream != lastStream && size > 0 && bytes[size - 1] != '\n') Append("\n", 1);
        lastStream = stream;
        Append(data, length);
    }

    void Append(const char* data, int length) {
        if (length >= kKeptOutput) {
            std::memcpy(bytes, data + length - kKeptOutput, kKeptOutput);
            size = kKeptOutput;
            return;
        }
        const int keep = std::min(size, kKeptOutput - length);
        std::memmove(bytes, bytes + size - keep, static_cast<size_t>(keep));
        std::memcpy(bytes + keep, data, static_cast<size_t>(length));
        size = keep + length;
    }
};

// One of the program's output pipes and the descriptor of ours it is passed on to (1 or 2).
struct Stream {
    int pipe;  // -1 once it has reached its end
    int ours;
};

// Copies one read's worth of the pipe to our descriptor and the tail; false (and the pipe closed) at its
// end. Only called when the pipe is readable, so the read does not block. A write that fails is dropped.
bool PassOutput(Stream& stream, OutputTail* tail) {
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(stream.pipe, chunk, sizeof chunk)) < 0 && errno == EINTR) {
    }
    if (got <= 0) {
        close(stream.pipe);
        stream.pipe = -1;
        return false;
    }
    WriteAll(stream.ours, chunk, static_cast<size_t>(got));
    // A read gives at most the chunk; said so, the compiler sees that the tail copies within it.
    const int length = static_cast<int>(std::min<ssize_t>(got, sizeof chunk));
    if (tail != nullptr) tail->Add(stream.ours, chunk, length);
    return true;
}

// What is waiting in the pipes now, a bounded number of reads each: a process that inherited them and
// floods them cannot hold the report up.
void PassWaitingOutput(Stream* streams, int count, OutputTail* tail) {
    for (int i = 0; i < count; ++i) {
        for (int reads = 0; reads < 64 && streams[i].pipe >= 0; ++reads) {
            pollfd ready{streams[i].pipe, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0 || !PassOutput(streams[i], tail)) break;
        }
    }
}

// Passes both pipes on until each has reached its end; only used where the relay cannot be exec'ed.
[[noreturn]] void RelayInPlace(Stream* streams, int count) {
    IgnoreBrokenPipes();
    for (;;) {
        pollfd ready[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
        bool open = false;
        for (int i = 0; i < count; ++i) {
            ready[i].fd = streams[i].pipe;
            open = open || streams[i].pipe >= 0;
        }
        if (!open) _exit(0);
        if (poll(ready, static_cast<nfds_t>(count), -1) < 0 && errno != EINTR) _exit(1);
        for (int i = 0; i < count; ++i) {
            if (ready[i].revents != 0) PassOutput(streams[i], nullptr);
        }
    }
}

// After the watch: whoever still writes to the pipe keeps a reader. The relay is exec'ed so that it
// holds none of our memory; only if that fails this process relays itself.
[[noreturn]] void BecomeRelay(const ChildPlan& plan, Stream stream) {
    if (dup2(stream.pipe, 0) == 0 && dup2(stream.ours, 1) == 1) {
        close(stream.pipe);
        MarkOtherFdsCloseOnExec(plan.maxFd);
        char name[] = "tee";
        char warn[] = "--output-error=warn";
        char sink[] = "/dev/null";
        char* const argv[] = {name, warn, sink, nullptr};
        ResetSignals();
        execve(kRelay, argv, plan.envp);
        stream = {0, 1};
    }
    RelayInPlace(&stream, 1);
}

// A relay for each stream that is still open: standard output's in a process of its own (forked twice,
// so that nobody has to reap it), standard error's in this one.
[[noreturn]] void BecomeRelays(const ChildPlan& plan, Stream* streams) {
    if (streams[0].pipe >= 0 && streams[1].pipe >= 0) {
        const pid_t child = fork();
        if (child == 0) {
            close(streams[1].pipe);
            if (fork() == 0) BecomeRelay(plan, streams[0]);
            _exit(0);
        }
        if (child < 0) RelayInPlace(streams, 2);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        close(streams[0].pipe);
        streams[0].pipe = -1;
    }
    if (streams[1].pipe >= 0) BecomeRelay(plan, streams[1]);
    if (streams[0].pipe >= 0) BecomeRelay(plan, streams[0]);
    _exit(0);
}

// A descriptor that becomes readable when the child `pid` ends: its pidfd, or on a kernel without those
// a signalfd for SIGCHLD, which the caller blocked before the child was forked. -1 if neither exists.
int OpenEndWatch(pid_t pid, bool& isSignalFd) {
    isSignalFd = false;
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) return pidFd;
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    isSignalFd = true;
    return signalfd(-1, &child, SFD_CLOEXEC);
}

// Reaps `pid` if it has ended; true then, with its wait status (also if it is gone some other way).
bool ReapIfEnded(pid_t pid, int endFd, bool isSignalFd, int& status) {
    if (isSignalFd) {
        signalfd_siginfo info{};
        while (read(endFd, &info, sizeof info) < 0 && errno == EINTR) {
        }
    }
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    return ended == pid || ended < 0;
}

// The watcher: starts the program, tells the caller whether the exec worked, watches the program for
// `watchMs` (woken by its end or its output, never by a clock of its own), reports how that went, then
// relays the program's output.
[[noreturn]] void RunWatcher(const ChildPlan& plan) {
    ResetSignals();
    IgnoreBrokenPipes();  // the caller may be gone when we report; that must not end us
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, nullptr);  // for the signalfd; the program starts with nothing blocked
    int execPipe[2];
    int outPipe[2];
    int errPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        FailChild(plan.reportFd, errno);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        FailChild(plan.reportFd, errno);
    }
    if (pid == 0) {
        RunProgram(plan, execPipe[1], outPipe[1], errPipe[1]);
    }
    close(execPipe[1]);
    close(outPipe[1]);
    close(errPipe[1]);
    int execError = 0;
    ssize_t got = 0;
    while ((got = read(execPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof execError)) {
        int status = 0;
        waitpid(pid, &status, 0);
        FailChild(plan.reportFd, execError);
    }
    SendReport(plan.reportFd, kStartedPid, pid);

    OutputTail tail;  // on the stack: no allocation after fork
    Stream streams[2] = {{outPipe[0], 1}, {errPipe[0], 2}};
    bool isSignalFd = false;
    const int endFd = OpenEndWatch(pid, isSignalFd);
    const int64_t deadline = NowMs() + plan.watchMs;
    int status = 0;
    bool ended = false;
    for (int64_t left = plan.watchMs; !ended && left > 0; left = deadline - NowMs()) {
        pollfd ready[3] = {{endFd, POLLIN, 0}, {streams[0].pipe, POLLIN, 0}, {streams[1].pipe, POLLIN, 0}};
        if (poll(ready, 3, static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (ready[i + 1].revents != 0) PassOutput(streams[i], &tail);
        }
        if (ready[0].revents != 0) ended = ReapIfEnded(pid, endFd, isSignalFd, status);
    }
    if (!ended && endFd < 0) ended = ReapIfEnded(pid, endFd, false, status);
    if (endFd >= 0) close(endFd);
    if (ended) {
        PassWaitingOutput(streams, 2, &tail);
        SendReport(plan.reportFd, kEnded, status);
        SendReport(plan.reportFd, kOutput, tail.size);
        WriteAll(plan.reportFd, tail.bytes, static_cast<size_t>(tail.size));
    } else {
        SendReport(plan.reportFd, kRunning, 0);
    }
    close(plan.reportFd);
    BecomeRelays(plan, streams);
}

// The intermediate process: a new session, then the watcher, then it ends at once.
[[noreturn]] void RunIntermediate(const ChildPlan& plan) {
    if (setsid() < 0 || !OpenMissingStandardFds()) {
        FailChild(plan.reportFd, errno != 0 ? errno : EBADF);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        FailChild(plan.reportFd, errno);
    }
    if (pid == 0) {
        RunWatcher(plan);
    }
    _exit(0);
}

// A close-on-exec pipe whose ends lie above 2, so the child's standard descriptors stay free.
bool OpenReportPipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i] <= 2) {
            const int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
            const int error = errno;
            close(fds[i]);
            fds[i] = moved;
            if (moved < 0) {
                close(fds[1 - i]);
                errno = error;
                return false;
            }
        }
    }
    return true;
}

int DescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 65536) {
        return static_cast<int>(limit.rlim_cur);
    }
    return 65536;
}

// Reads exactly `size` bytes, waiting at most until `deadline` (NowMs); false on end, error or time.
bool ReadExactly(int fd, void* data, size_t size, int64_t deadline) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        const int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        const int polled = poll(&ready, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return false;
        if (polled == 0) continue;
        const ssize_t got = read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

SpawnResult SpawnDetached(const std::string& program, const std::vector<std::string>& argv,
                          const std::string& directory, int watchMs) {
    SpawnResult result;
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    int report[2] = {-1, -1};
    if (!OpenReportPipe(report)) {
        result.error = errno;
        return result;
    }
    const ChildPlan plan{program.c_str(),   args.data(),         environ, directory.c_str(), report[1],
                         DescriptorLimit(), std::max(watchMs, 0)};

    // No handler of ours may run in the children before they have reset the dispositions.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t intermediate = fork();
    if (intermediate == 0) {
        RunIntermediate(plan);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(report[1]);

    if (intermediate < 0) {
        close(report[0]);
        result.error = forkError;
        return result;
    }
    // The exec has happened or failed by the first report; no deadline beyond the watcher's own steps.
    Report first{};
    const bool answered = ReadExactly(report[0], &first, sizeof first, NowMs() + 60000);
    Reap(intermediate);
    if (answered && first.kind == kStartedPid) {
        result.started = true;
        result.pid = first.value;
        result.watchFd = report[0];
        return result;
    }
    close(report[0]);
    result.error = answered && first.kind == kFailed ? first.value : ECHILD;
    return result;
}

bool StartVerdictReader::ReadFrom(int watchFd) {
    if (done_) return true;
    char chunk[8192];
    ssize_t got = 0;
    while ((got = read(watchFd, chunk, sizeof chunk)) < 0 && errno == EINTR) {
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got <= 0) {
        done_ = true;  // the watcher is gone: what came is all there is
    } else {
        bytes_.append(chunk, static_cast<size_t>(got));
        done_ = Verdict(true).outcome != StartVerdict::Outcome::Unknown;
    }
    return done_;
}

StartVerdict StartVerdictReader::Verdict(bool completeOnly) const {
    StartVerdict verdict;
    Report report{};
    if (bytes_.size() < sizeof report) return verdict;
    std::memcpy(&report, bytes_.data(), sizeof report);
    if (report.kind == kRunning) {
        verdict.outcome = StartVerdict::Outcome::Running;
        return verdict;
    }
    if (report.kind != kEnded) return verdict;
    Report output{};
    const size_t header = 2 * sizeof report;
    if (bytes_.size() >= header) std::memcpy(&output, bytes_.data() + sizeof report, sizeof output);
    const bool whole = bytes_.size() >= header && output.kind == kOutput && output.value >= 0 &&
                       output.value <= kKeptOutput &&
                       bytes_.size() >= header + static_cast<size_t>(output.value);
    if (!whole && completeOnly) return verdict;
    verdict.outcome = StartVerdict::Outcome::Ended;
    verdict.status = report.value;
    if (whole) verdict.output = bytes_.substr(header, static_cast<size_t>(output.value));
    return verdict;
}

StartVerdict AwaitStartVerdict(int watchFd, int timeoutMs) {
    if (watchFd < 0) return {};
    StartVerdictReader reader;
    const int64_t deadline = NowMs() + timeoutMs;
    for (int64_t left = timeoutMs; left > 0; left = deadline - NowMs()) {
        pollfd ready{watchFd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno != EINTR) break;
        if (polled > 0 && reader.ReadFrom(watchFd)) break;
    }
    close(watchFd);
    return reader.Verdict();
}

std::string FindOnPath(const std::string& name) {
    std::string folders;
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        folders = path;
    } else {
        folders.resize(confstr(_CS_PATH, nullptr, 0));
        confstr(_CS_PATH, folders.data(), folders.size());
        folders.resize(std::strlen(folders.c_str()));
    }
    size_t pos = 0;
    while (pos <= folders.size()) {
        const size_t end = std::min(folders.find(':', pos), folders.size());
        const std::string folder = folders.substr(pos, end - pos);
        pos = end + 1;
        if (folder.empty() || folder[0] != '/') {
            continue;
        }
        const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

}  // namespace shell
