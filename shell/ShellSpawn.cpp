#include "shell/ShellSpawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace shell {

namespace {

// Messages from the helper processes to the caller, each one atomic write on the report pipe.
enum ReportKind : int32_t { kStartedPid = 1, kFailed = 2 };

struct Report {
    int32_t kind;
    int32_t value;
};

// Everything the child side needs, prepared before fork: after it only async-signal-safe calls.
struct ChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* directory;
    int reportFd;
    int maxFd;
};

void SendReport(int fd, int32_t kind, int32_t value) {
    const Report report{kind, value};
    while (write(fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void FailChild(int fd, int error) {
    SendReport(fd, kFailed, error);
    _exit(127);
}

// Handlers of ours would run in the child between unblocking and exec; ignored signals stay ignored.
void ResetSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
            current.sa_handler != SIG_DFL) {
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            sigaction(signal, &standard, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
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

// Everything above 2, the report pipe included, goes away at exec.
void MarkOtherFdsCloseOnExec(int maxFd) {
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    if (!MarkCloseOnExecFromProc()) {
        MarkCloseOnExecUpTo(maxFd);
    }
}

[[noreturn]] void RunProgram(const ChildPlan& plan) {
    ResetSignals();
    if (chdir(plan.directory) != 0) {
        FailChild(plan.reportFd, errno);
    }
    if (!OpenMissingStandardFds()) {
        FailChild(plan.reportFd, errno != 0 ? errno : EBADF);
    }
    MarkOtherFdsCloseOnExec(plan.maxFd);
    execve(plan.program, plan.argv, plan.envp);
    FailChild(plan.reportFd, errno);
}

// The intermediate process: a new session, then the program's process, then it ends at once.
[[noreturn]] void RunIntermediate(const ChildPlan& plan) {
    if (setsid() < 0) {
        FailChild(plan.reportFd, errno);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        FailChild(plan.reportFd, errno);
    }
    if (pid == 0) {
        RunProgram(plan);
    }
    SendReport(plan.reportFd, kStartedPid, pid);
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

void ReadReports(int fd, SpawnResult& result) {
    Report report{};
    for (;;) {
        const ssize_t got = read(fd, &report, sizeof report);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != static_cast<ssize_t>(sizeof report)) {
            return;
        }
        if (report.kind == kStartedPid) {
            result.pid = report.value;
        } else if (report.kind == kFailed) {
            result.error = report.value;
        }
    }
}

void Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

SpawnResult SpawnDetached(const std::string& program, const std::vector<std::string>& argv,
                          const std::string& directory) {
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
    const ChildPlan plan{program.c_str(),   args.data(), environ,
                         directory.c_str(), report[1],   DescriptorLimit()};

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
    ReadReports(report[0], result);
    close(report[0]);
    Reap(intermediate);
    if (result.error == 0 && result.pid <= 0) {
        result.error = ECHILD;  // the intermediate died before it could tell
    }
    result.started = result.error == 0;
    return result;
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
