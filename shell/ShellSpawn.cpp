#include "shell/ShellSpawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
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

constexpr char kRelay[] = "/bin/cat";
constexpr int kKeptOutput = 4000;  // bytes of the program's output kept for the report
constexpr int kPollMs = 10;        // how often the watcher looks whether the program ended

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

// The program's process: its descriptor 2 is the watcher's pipe; an exec failure goes to `execFd`.
[[noreturn]] void RunProgram(const ChildPlan& plan, int execFd, int outputFd) {
    ResetSignals();
    int error = 0;
    if (chdir(plan.directory) != 0) {
        error = errno;
    } else if (dup2(outputFd, 2) < 0) {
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

// The last kKeptOutput bytes of what the program wrote, without allocating.
struct OutputTail {
    char bytes[kKeptOutput];
    int size = 0;

    void Add(const char* data, int length) {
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

// Copies what is waiting in the pipe to our standard error and the tail; false at end of file. A
// bounded number of reads per call, so that a flood of output cannot hold the watch up.
bool PassOutput(int outputFd, OutputTail* tail, int waitMs) {
    pollfd ready{outputFd, POLLIN, 0};
    for (int reads = 0; reads < 16 && poll(&ready, 1, waitMs) > 0; ++reads) {
        char chunk[4096];
        const ssize_t got = read(outputFd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        WriteAll(2, chunk, static_cast<size_t>(got));
        if (tail != nullptr) tail->Add(chunk, static_cast<int>(got));
        waitMs = 0;
    }
    return true;
}

// After the watch: whoever still writes to the pipe keeps a reader. The relay is exec'ed so that it
// holds none of our memory; only if that fails this process relays itself.
[[noreturn]] void BecomeRelay(const ChildPlan& plan, int outputFd) {
    if (dup2(outputFd, 0) == 0 && dup2(2, 1) == 1) {
        close(outputFd);
        MarkOtherFdsCloseOnExec(plan.maxFd);
        char name[] = "cat";
        char* const argv[] = {name, nullptr};
        ResetSignals();
        execve(kRelay, argv, plan.envp);
        IgnoreBrokenPipes();
        outputFd = 0;
    }
    while (PassOutput(outputFd, nullptr, -1)) {
    }
    _exit(0);
}

// The watcher: starts the program, tells the caller whether the exec worked, watches the program for
// `watchMs`, reports how that went, then relays the program's output.
[[noreturn]] void RunWatcher(const ChildPlan& plan) {
    ResetSignals();
    IgnoreBrokenPipes();  // the caller may be gone when we report; that must not end us
    int execPipe[2];
    int outputPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0 || pipe2(outputPipe, O_CLOEXEC) != 0) {
        FailChild(plan.reportFd, errno);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        FailChild(plan.reportFd, errno);
    }
    if (pid == 0) {
        RunProgram(plan, execPipe[1], outputPipe[1]);
    }
    close(execPipe[1]);
    close(outputPipe[1]);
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
    const int64_t deadline = NowMs() + plan.watchMs;
    bool open = true;
    int status = 0;
    pid_t ended = 0;
    for (;;) {
        ended = waitpid(pid, &status, WNOHANG);
        const int64_t left = deadline - NowMs();
        if (ended == pid || ended < 0 || left <= 0) break;
        const int wait = static_cast<int>(std::min<int64_t>(left, kPollMs));
        if (open) {
            open = PassOutput(outputPipe[0], &tail, wait);
        } else {
            poll(nullptr, 0, wait);
        }
    }
    if (ended == pid) {
        if (open) open = PassOutput(outputPipe[0], &tail, 0);
        SendReport(plan.reportFd, kEnded, status);
        SendReport(plan.reportFd, kOutput, tail.size);
        WriteAll(plan.reportFd, tail.bytes, static_cast<size_t>(tail.size));
    } else {
        SendReport(plan.reportFd, kRunning, 0);
    }
    close(plan.reportFd);
    if (!open) _exit(0);
    BecomeRelay(plan, outputPipe[0]);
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

StartVerdict AwaitStartVerdict(int watchFd, int timeoutMs) {
    StartVerdict verdict;
    if (watchFd < 0) return verdict;
    const int64_t deadline = NowMs() + timeoutMs;
    Report report{};
    if (ReadExactly(watchFd, &report, sizeof report, deadline)) {
        if (report.kind == kRunning) {
            verdict.outcome = StartVerdict::Outcome::Running;
        } else if (report.kind == kEnded) {
            verdict.outcome = StartVerdict::Outcome::Ended;
            verdict.status = report.value;
            Report output{};
            if (ReadExactly(watchFd, &output, sizeof output, deadline) && output.kind == kOutput &&
                output.value > 0 && output.value <= kKeptOutput) {
                verdict.output.resize(static_cast<size_t>(output.value));
                if (!ReadExactly(watchFd, verdict.output.data(), verdict.output.size(), deadline)) {
                    verdict.output.clear();
                }
            }
        }
    }
    close(watchFd);
    return verdict;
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
