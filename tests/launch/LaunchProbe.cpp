// Stands in for a started program in the launch tests: writes what it was started with to the file
// named by $KOVRA_PROBE_RECORD (its signal state as the kernel shows it, before it changes any),
// then waits for SIGUSR1 and writes "<record>.after" to show that it was still running. Values are
// hex-encoded so that any byte survives.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

std::string Hex(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

void Put(std::string& out, const char* key, const std::string& value) {
    out += key;
    out += ' ';
    out += Hex(value);
    out += '\n';
}

std::string OpenDescriptors() {
    std::string list;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return "?";
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && std::atoi(name.c_str()) != dirfd(dir)) {
            list += name + ',';
        }
    }
    closedir(dir);
    return list;
}

bool WriteFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

// The "SigBlk", "SigIgn" and "SigCgt" lines of /proc/self/status, as "SigBlk:\t0000...;...".
std::string SignalState() {
    std::string state;
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return "?";
    }
    char line[512];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        const std::string text = line;
        if (text.rfind("SigBlk:", 0) == 0 || text.rfind("SigIgn:", 0) == 0 || text.rfind("SigCgt:", 0) == 0) {
            state += text.substr(0, text.size() - 1) + ';';
        }
    }
    std::fclose(status);
    return state;
}

// The controlling terminal's device number (field 7 of /proc/self/stat): 0 for none.
std::string ControllingTerminal() {
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (stat == nullptr) {
        return "?";
    }
    char text[1024] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    const std::string line(text, got);
    const size_t close = line.rfind(')');
    int field = 3;  // the field that follows the blank at pos
    size_t pos = close + 1;
    while (pos < line.size() && field < 7) {
        pos = line.find(' ', pos + 1);
        ++field;
    }
    return pos >= line.size() ? "?" : line.substr(pos + 1, line.find(' ', pos + 1) - pos - 1);
}

int main(int argc, char** argv) {
    const std::string signalState = SignalState();
    sigset_t release;
    sigemptyset(&release);
    sigaddset(&release, SIGUSR1);
    sigprocmask(SIG_BLOCK, &release, nullptr);

    std::string record;
    Put(record, "fds", OpenDescriptors());  // before this program opens anything itself
    Put(record, "signals", signalState);
    for (int i = 0; i < argc; ++i) {
        Put(record, "arg", argv[i]);
    }
    char cwd[PATH_MAX] = {};
    Put(record, "cwd", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    Put(record, "pid", std::to_string(getpid()));
    Put(record, "sid", std::to_string(getsid(0)));
    Put(record, "tty", ControllingTerminal());
    for (char** entry = environ; *entry != nullptr; ++entry) {
        Put(record, "env", *entry);
    }
    const char* path = std::getenv("KOVRA_PROBE_RECORD");
    if (path == nullptr || !WriteFile(path, record)) {
        return 2;
    }
    int signal = 0;
    sigwait(&release, &signal);
    std::string after;
    Put(after, "ppid", std::to_string(getppid()));
    return WriteFile(std::string(path) + ".after", after) ? 0 : 3;
}
