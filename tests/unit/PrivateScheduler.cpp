// The private print services of the printing tests. A test process that runs
// under tests/cups/with_cupsd.sh (or with_ippeveprinter.sh) uses that one; one
// that runs alone, as ctest runs each case, starts the script itself with
// tests/cups/hold.sh as its command. hold.sh writes the variables the script
// set and keeps the service until its standard input ends; that input is a
// pipe whose writing end only this process holds, so the service ends with
// the process, however the process ends.

#include <cups/cups.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/PrintTestSupport.h"

extern char** environ;

namespace print_test {
namespace {

// Every variable the two scripts set; LPDEST and PRINTER they unset.
const char* const kServiceVariables[] = {
    "CUPS_SERVER",     "CUPS_SERVERROOT",         "HOME",
    "KOVRA_CUPS_DIR",  "KOVRA_CUPS_PPD",          "KOVRA_CUPS_OUT",
    "KOVRA_CUPSD",     "KOVRA_CUPSD_PID",         "KOVRA_EVE_QUEUE",
    "KOVRA_EVE_SPOOL", "KOVRA_EVE_URI",           "DBUS_SYSTEM_BUS_ADDRESS",
};

using TVariables = std::vector<std::pair<std::string, std::string>>;

TVariables CurrentVariables() {
    TVariables variables;
    for (const char* name : kServiceVariables) {
        if (const char* value = std::getenv(name)) {
            variables.emplace_back(name, value);
        }
    }
    return variables;
}

// The environment for a service of its own: none of the variables of a service this process already
// uses, so that with_ippeveprinter.sh starts a scheduler of its own too.
std::vector<std::string> EnvironmentWithoutService() {
    std::vector<std::string> kept;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool service = name == "LPDEST" || name == "PRINTER";
        for (const char* variable : kServiceVariables) {
            service = service || (name == variable && name != "HOME");
        }
        if (!service) {
            kept.push_back(text);
        }
    }
    return kept;
}

struct TStarted {
    TVariables variables;
    std::string failure;  // empty once the service is ready
};

TStarted Start(TTestPrintService kind) {
    const std::string folder = std::string(KOVRA_SOURCE_DIR) + "/tests/cups/";
    std::string script =
        folder + (kind == TTestPrintService::kDriverless ? "with_ippeveprinter.sh" : "with_cupsd.sh");
    std::string hold = folder + "hold.sh";
    int toService[2];
    int fromService[2];
    if (pipe2(toService, O_CLOEXEC) != 0) {
        return {{}, "no pipe for " + script};
    }
    if (pipe2(fromService, O_CLOEXEC) != 0) {
        close(toService[0]);
        close(toService[1]);
        return {{}, "no pipe for " + script};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toService[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromService[1], STDOUT_FILENO);
    std::vector<std::string> environment = EnvironmentWithoutService();
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {script.data(), hold.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, script.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(toService[0]);
    close(fromService[1]);
    if (spawned != 0) {
        close(toService[1]);
        close(fromService[0]);
        return {{}, "cannot start " + script};
    }
    // toService[1] stays open until the process ends; close-on-exec keeps it from the programs the
    // tests start.
    TStarted started;
    FILE* lines = fdopen(fromService[0], "r");
    char buffer[4096];
    bool ready = false;
    while (!ready && lines && std::fgets(buffer, sizeof buffer, lines)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        const size_t equals = line.find('=');
        ready = line == ".";
        if (equals != std::string::npos) {
            started.variables.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    if (lines) {
        std::fclose(lines);
    }
    if (!ready) {
        close(toService[1]);
        waitpid(pid, nullptr, 0);
        started.failure = script + " did not start its print service (its messages are above)";
    }
    return started;
}

void Apply(const TVariables& variables) {
    for (const char* name : kServiceVariables) {
        if (std::string(name) != "HOME") {
            unsetenv(name);
        }
    }
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    for (const auto& [name, value] : variables) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    // libcups keeps the server it found at its first use: it looks again.
    cupsSetServer(nullptr);
}

}  // namespace

::testing::AssertionResult UsePrintService(TTestPrintService kind) {
    // The service this process runs under serves every case; one started here serves its suite, since
    // suites leave queues and schedulers as they end (one removes every queue, another kills cupsd).
    static const TVariables under = PrivateSchedulerRuns() ? CurrentVariables() : TVariables{};
    static const bool underDriverless = !Env("KOVRA_EVE_QUEUE").empty();
    if (!under.empty() && (kind == TTestPrintService::kDriverless) == underDriverless) {
        Apply(under);
    } else {
        static std::map<std::pair<TTestPrintService, std::string>, TVariables> started;
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        const auto key = std::make_pair(kind, std::string(suite ? suite->name() : ""));
        auto known = started.find(key);
        if (known == started.end()) {
            TStarted service = Start(kind);
            if (!service.failure.empty()) {
                return ::testing::AssertionFailure() << service.failure;
            }
            known = started.emplace(key, std::move(service.variables)).first;
        }
        Apply(known->second);
    }
    if (!PrivateSchedulerRuns() ||
        (kind == TTestPrintService::kDriverless && Env("KOVRA_EVE_QUEUE").empty())) {
        return ::testing::AssertionFailure() << "the print service gave no private scheduler";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace print_test
