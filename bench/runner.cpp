// bench_runner: runs every benchmark side by side with its baseline, in
// alternating order, and prints one Markdown table of ratios (ours divided by
// baseline: per round, then the median over the rounds, with the quartiles of
// the per-round ratios as the spread). bench/run.sh provides the X display
// and the print service; see there.
//
//   bench_runner --bin DIR --assets DIR [--rounds N] [--work DIR]
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace fs = std::filesystem;

namespace {

// What Parse takes from the command line. An empty bin or assets makes Parse throw, while work and
// rounds may keep the values given here. The figures scale rounds to their own noise: with 15,
// start-up at 1x runs 120 rounds, decoding 120, repainting 30, spooling 30 and memory 5.
struct Options {
    std::string bin;
    std::string assets;
    std::string work = "/tmp";
    int rounds = 15;
};

// CLOCK_MONOTONIC is one clock for all processes of the machine, so a moment taken here can be
// compared with one that a child reads for itself. That is what makes Spawn's stamp usable.
long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// ---------------------------------------------------------------------------
// Running a program

struct RunResult {
    // The whole of the child's stdout, collected until the pipe closes.
    std::string out;
    double cpuMs = 0;  // user + system time of the process
    // The exit code, 128 plus the signal number, or -2 after a timeout. Spawn throws on anything
    // but 0, so a caller that gets a result back need not look at it.
    int status = -1;
};

// The processors this process may use, in order.
std::vector<int> OwnProcessors() {
    // The mask is the one the runner was started with, so a limit set from outside (taskset, a
    // container) carries over to what is measured. The loop goes upwards, which keeps the list
    // sorted by processor number.
    cpu_set_t own;
    CPU_ZERO(&own);
    sched_getaffinity(0, sizeof own, &own);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &own)) cpus.push_back(cpu);
    return cpus;
}

// Holds the calling process to the first `count` of its processors.
void HoldToProcessors(int count) {
    // With own processors 2, 3, 6 and 7, a count of 2 gives the mask {2, 3}. A count above the
    // number available takes all of them. Spawn calls this in the child between fork and exec: the
    // mask survives exec, and the runner's own stays as it was.
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    const std::vector<int> cpus = OwnProcessors();
    for (int i = 0; i < count && i < int(cpus.size()); ++i) CPU_SET(cpus[std::size_t(i)], &chosen);
    sched_setaffinity(0, sizeof chosen, &chosen);
}

// Starts `argv` with stdin from /dev/null, stdout captured and stderr to
// `log`. With `stamp`, the child finds CLOCK_MONOTONIC just before its fork in
// KOVRA_BENCH_T0_NS: its start-up time then counts from there. `env` adds
// NAME=VALUE settings to the child's environment; with `cpus` above 0 the
// child is held to the first that many of the runner's processors.
RunResult Spawn(const std::vector<std::string>& argv, const std::string& log, bool stamp, int timeoutS = 60,
                const std::vector<std::string>& env = {}, int cpus = 0) {
    int pipeFds[2];
    // O_CLOEXEC closes both original pipe ends at the child's exec. The copy dup2 puts on
    // descriptor 1 does not inherit the flag, so the program keeps just its stdout.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // The pointers lead into the strings of `argv`, which outlive the call. execvp wants a null
    // pointer as the end of the list.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Taken before the fork, so that the cost of fork, exec and dynamic linking counts as part of
    // the child's start-up time.
    const std::string t0 = std::to_string(MonotonicNs());
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(devNull, 0);
        dup2(pipeFds[1], 1);
        if (logFd >= 0) dup2(logFd, 2);
        // putenv keeps the pointer instead of copying. This is sound because the child has its own
        // copy of `env`, which stays in place until exec has passed the environment on.
        for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
        if (stamp) setenv("KOVRA_BENCH_T0_NS", t0.c_str(), 1);
        // Last before exec, so the program and all threads it starts inherit the mask.
        if (cpus > 0) HoldToProcessors(cpus);
        execvp(args[0], args.data());
        // Reached when exec failed. _exit leaves out the exit handlers and the flushing of stdio
        // buffers copied from the runner, which would print its pending output twice. The 127
        // comes back as a failed status, and the parent throws.
        _exit(127);
    }
    // The parent must give up its writing end: while it is open, read would never report the end
    // of the output, and each run would last until its timeout.
    close(pipeFds[1]);
    RunResult result;
    // One deadline for the whole run, not for each read: a child that keeps printing does not
    // extend its time.
    const long long deadline = MonotonicNs() + timeoutS * 1000000000LL;
    char buffer[4096];
    bool timedOut = false;
    for (;;) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        // The time left in milliseconds, cut off at 0 because a negative timeout would make poll
        // wait without limit.
        const int left = int(std::max(0LL, (deadline - MonotonicNs()) / 1000000));
        const int ready = poll(&fd, 1, left);
        // A signal interrupted the wait. The next turn works out the remaining time afresh, so
        // interruptions do not lengthen the deadline.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        // 0 is the end of the output: the last writing end is closed, normally because the child
        // has ended. What it wrote before is read first.
        if (n <= 0) break;
        result.out.append(buffer, std::size_t(n));
    }
    close(pipeFds[0]);
    // The kill has to come before wait4, which would otherwise block on a child that is still
    // running.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    // wait4 instead of waitpid, because it also gives the resource usage of this one child (with
    // the descendants it has itself waited for). getrusage for all children would add up every run
    // so far. The loop repeats a wait that a signal broke off.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // As a shell counts: exit code 3 stays 3, and an end by SIGSEGV (11) becomes 139. A timeout
    // gets -2, so it is not mistaken for the SIGKILL sent above.
    result.status = timedOut ? -2 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    // Seconds and microseconds, user and system, as milliseconds: 1 s and 250000 us make 1250 ms.
    result.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    // A failed run must not leave a gap or a half-filled round in the figures, so it ends the
    // whole benchmark: the exception goes up to main, which prints the command and the log's path.
    if (result.status != 0) {
        std::string command;
        for (const std::string& arg : argv) command += arg + " ";
        throw std::runtime_error(
            command +
            (timedOut ? "did not end in time" : "failed with status " + std::to_string(result.status)) +
            " (log: " + log + ")");
    }
    return result;
}

// "key value" lines.
std::map<std::string, double> Values(const std::string& out) {
    // Reading goes by words, not by lines, and stops at the first pair whose second word is not a
    // number. A key that appears twice keeps its last value.
    std::map<std::string, double> values;
    std::istringstream lines(out);
    std::string key;
    double value;
    while (lines >> key >> value) values[key] = value;
    return values;
}

// A missing key throws instead of counting as 0, which would pass for an excellent time or turn a
// ratio into infinity.
double Need(const std::map<std::string, double>& values, const std::string& key) {
    const auto found = values.find(key);
    if (found == values.end()) throw std::runtime_error("no " + key + " in a benchmark's output");
    return found->second;
}

// ---------------------------------------------------------------------------
// Statistics and the table

double Quantile(std::vector<double> values, double q) {
    // Takes its list by value, since it sorts it: the callers' lists must stay in round order, as
    // their entries belong together by index. An empty list gives NaN.
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    // Interpolates between the two neighbours of the wanted place. For {10, 20, 40, 50} and q =
    // 0.25 the place is 0.75, so the result is 10 + (20 - 10) * 0.75 = 17.5. q must lie between 0
    // and 1; at q = 1 `high` is held to the last element.
    const double at = q * double(values.size() - 1);
    const std::size_t low = std::size_t(std::floor(at));
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

// With an even number of values this is the mean of the middle two: {1, 2, 3, 10} gives 2.5.
double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

constexpr double kNoLimit = 1e9;  // a figure judged by its note

// One line of the table. Rows are filled by position, so a field added or moved here must be
// followed in each place that builds one. `ours` and `baseline` are finished text for the reader;
// the verdict rests on `ratios` alone.
struct Row {
    std::string figure;
    std::string ours;
    std::string baseline;
    // Each is formed within one round, so that a slow spell of the machine hits both sides. Their
    // median can differ from the quotient of the two medians shown: ours {10, 20, 30} against {20,
    // 10, 40} gives the ratios 0.5, 2 and 0.75, median 0.75, though both medians are 20.
    std::vector<double> ratios;  // one per round
    std::string goal;
    double limit;        // the goal is met when the median ratio is at most this
    double atLeast = 0;  // ... and at least this
    std::string note;
    std::string floor = "";  // the physical floor of the figure: measured, or what it would be
};

// `format` must hold exactly one conversion, for a double; notes with several numbers are
// therefore joined from several calls. Text beyond 255 characters is cut off.
std::string Format(const char* format, double value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintTable(const std::vector<Row>& rows) {
    std::printf(
        "| Figure | Ours | Baseline | Ratio (median) | Spread (p25-p75, n) | Goal | Met | Floor | Note |\n");
    std::printf("|---|---:|---:|---:|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        const double median = Median(row.ratios);
        // The tolerance of 1e-9 keeps rounding from failing a goal that is met exactly, such as
        // the print sizes, where limit and atLeast are both 1. A row without ratios has a NaN
        // median, fails both comparisons and is shown as not met.
        const bool met = median <= row.limit + 1e-9 && median >= row.atLeast - 1e-9;
        const char* verdict = row.limit >= kNoLimit ? "see note" : met ? "yes" : "**no**";
        std::printf("| %s | %s | %s | %.3f | %.3f-%.3f, %zu | %s | %s | %s | %s |\n", row.figure.c_str(),
                    row.ours.c_str(), row.baseline.c_str(), median, Quantile(row.ratios, 0.25),
                    Quantile(row.ratios, 0.75), row.ratios.size(), row.goal.c_str(), verdict,
                    row.floor.empty() ? "-" : row.floor.c_str(), row.note.c_str());
    }
}

// Where the start-up time goes: each stage's median over the rounds, from
// the marks the three start-up programs report and the moments the X server
// shows (bench_frame_watch).
struct StartupStages {
    // `key` is a moment counted from the process's start, and the stage is the stretch from the
    // previous key's moment to it. The list must therefore stay in the order of time; its order is
    // also that of the printed table.
    struct Stage {
        const char* key;  // the mark that ends the stage
        const char* name;
        std::vector<double> oursMs, baseMs, floorMs;
    };
    std::vector<Stage> stages = {
        {"t_main_us", "Process start to `main` (fork, exec, dynamic linking)", {}, {}, {}},
        {"t_qt_us", "Qt and the application object (floor: the X connection)", {}, {}, {}},
        {"t_built_us",
         "Windows built, the main window's native window with them (ours: six windows)",
         {},
         {},
         {}},
        {"t_shown_us", "To the main window's showing", {}, {}, {}},
        {"x_map_us", "Showing to the window mapped (the window manager; seen by the X server)", {}, {}, {}},
        {"t_paint_us", "Mapped to the first paint (floor: its picture decoded meanwhile)", {}, {}, {}},
        {"t_flushed_us", "First paint to its flush (decoding, drawing)", {}, {}, {}},
        {"x_frame_us", "Flush to the whole frame in the X server (its damage)", {}, {}, {}},
    };

    void Add(const std::map<std::string, double>& ours, const std::map<std::string, double>& base,
             const std::map<std::string, double>& floor);
    void Print(const std::string& where) const;
};

// Adds one round, the three maps being the values of the three programs in that round. Every
// program must report every mark, or Need throws.
void StartupStages::Add(const std::map<std::string, double>& ours, const std::map<std::string, double>& base,
                        const std::map<std::string, double>& floor) {
    double oursBefore = 0, baseBefore = 0, floorBefore = 0;
    for (Stage& stage : stages) {
        const double oursAt = Need(ours, stage.key), baseAt = Need(base, stage.key),
                     floorAt = Need(floor, stage.key);
        // The marks are cumulative microseconds and the stages are differences in milliseconds:
        // with t_main_us 9000 and t_qt_us 30000, the first stage takes 9 ms and the second 21 ms.
        // The first stage counts from 0. A mark earlier than the one before it gives a negative
        // stage.
        stage.oursMs.push_back((oursAt - oursBefore) / 1e3);
        stage.baseMs.push_back((baseAt - baseBefore) / 1e3);
        stage.floorMs.push_back((floorAt - floorBefore) / 1e3);
        oursBefore = oursAt;
        baseBefore = baseAt;
        floorBefore = floorAt;
    }
}

void StartupStages::Print(const std::string& where) const {
    // Without any round there is nothing to take a median of, and no table is printed. Add gives
    // every stage one sample a round, so the first stage's count stands for all.
    if (stages.front().oursMs.empty()) return;
    std::printf(
        "\nStart-up by stage, %s (median of each stage over %zu rounds; the medians need not add up "
        "to the total's):\n\n",
        where.c_str(), stages.front().oursMs.size());
    std::printf(
        "| Stage | Ours | Baseline | Floor (raw xcb) | Ours - baseline |\n|---|---:|---:|---:|---:|\n");
    for (const Stage& stage : stages) {
        const double ours = Median(stage.oursMs), base = Median(stage.baseMs), floor = Median(stage.floorMs);
        std::printf("| %s | %.2f ms | %.2f ms | %.2f ms | %+.2f ms |\n", stage.name, ours, base, floor,
                    ours - base);
    }
}

// What the run is at, with the seconds since it began.
void Progress(const std::string& text) {
    // Set by the first call, so the seconds count from the first message. Messages go to stderr,
    // which leaves stdout to the Markdown tables.
    static const long long start = MonotonicNs();
    std::fprintf(stderr, "bench: [%4.0f s] %s\n", double(MonotonicNs() - start) / 1e9, text.c_str());
}

// A figure on a screen of twice the density: both programs see QT_SCALE_FACTOR=2.
const std::vector<std::string> kTwiceTheDensity = {"QT_SCALE_FACTOR=2"};
// Also the link between a 2x row and its 1x row: GoalFromOnceTheDensity cuts this text off the end
// of the figure's name, so it has to come last there. The memory rows say "factor 2" instead and
// keep their fixed goal.
constexpr const char* kAtTwice = " at 2x";

// A figure at twice the density may not fall behind the same figure at 1x by
// more than that figure's own noise (half its spread, at least 0.03).
void GoalFromOnceTheDensity(const std::vector<Row>& rows, Row& twice) {
    // The name must end in kAtTwice, as exactly that many characters are cut off. The 1x row must
    // already be in `rows`; if it is not found, the row keeps the goal it came with.
    const std::string once = twice.figure.substr(0, twice.figure.size() - std::strlen(kAtTwice));
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.figure == once; });
    if (found == rows.end()) return;
    // With a 1x median of 1.02 and quartiles of 0.98 and 1.08, half the spread is 0.05 and the 2x
    // limit becomes 1.07. With quartiles of 1.01 and 1.03, half the spread is 0.01, and the
    // minimum of 0.03 makes it 1.05.
    const double noise = std::max(0.03, (Quantile(found->ratios, 0.75) - Quantile(found->ratios, 0.25)) / 2);
    twice.limit = Median(found->ratios) + noise;
    twice.goal = Format("<= %.2f (1x + noise)", twice.limit);
}

std::string Processors(int count) {
    return std::to_string(count) + (count == 1 ? " processor" : " processors");
}

// ---------------------------------------------------------------------------
// Start-up: the first frame from outside, and until idle

constexpr double kMiB = 1024.0 * 1024.0;

// Ours, the bare program and the floor, in a rotating order: each comes first,
// second and third as often, and each follows each other as often.
void StartupFigures(const Options& options, std::vector<Row>& rows, StartupStages* stages, int cpus,
                    bool twice) {
    // The suffix ends the figures' names, where GoalFromOnceTheDensity looks for it.
    const std::string suffix = twice ? kAtTwice : "";
    const std::vector<std::string> env = twice ? kTwiceTheDensity : std::vector<std::string>{};
    const std::string log = options.work + "/startup.log";
    // The index in this list is the program's number throughout: 0 ours, 1 the bare Qt program, 2
    // the floor. The orders, `values` and `series` all rely on it.
    const std::vector<std::string> programs = {options.bin + "/bench_startup_kovra",
                                               options.bin + "/bench_startup_baseline",
                                               options.bin + "/bench_floor"};
    // The program measured is a child of bench_frame_watch, which is handed the processor count as
    // an argument. Spawn's own `cpus` stays 0, so it does not hold the watcher to that count.
    auto run = [&](std::size_t which) {
        return Values(
            Spawn({options.bin + "/bench_frame_watch", "--cpus", std::to_string(cpus), programs[which]}, log,
                  false, 60, env)
                .out);
    };
    // A first frame swings by a tenth from run to run: eight times the rounds at 1x, four times at 2x.
    const int rounds = (twice ? 4 : 8) * options.rounds;
    Progress("start-up, " + Processors(cpus) + suffix + ", " + std::to_string(rounds) + " rotating rounds");
    // These results are dropped: the first run of each program would pay for reading files from
    // disk that later runs find in the page cache.
    for (std::size_t which = 0; which < programs.size(); ++which) run(which);  // caches warm for all
    // All six orders of three programs. The balance is exact when the rounds are a multiple of
    // six: with 15 from the options it is 120 rounds at 1x and 60 at 2x, or 20 and 10 full turns.
    static const std::size_t kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1},
                                              {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    struct Series {
        std::vector<double> frame, ownClock, idle, idleCpu;
    } series[3];
    std::vector<double> frameRatios, floorRatios, idleRatios, cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        // Filed by program, not by the order of the runs, so the ratios below pair runs of the
        // same round whichever came first.
        std::map<std::string, double> values[3];
        for (const std::size_t which : kOrders[round % 6]) values[which] = run(which);
        for (std::size_t which = 0; which < 3; ++which) {
            // The programs report microseconds; the table shows milliseconds.
            series[which].frame.push_back(Need(values[which], "x_frame_us") / 1e3);
            series[which].ownClock.push_back(Need(values[which], "first_frame_us") / 1e3);
            series[which].idle.push_back(Need(values[which], "idle_us") / 1e3);
            series[which].idleCpu.push_back(Need(values[which], "idle_cpu_us") / 1e3);
        }
        frameRatios.push_back(series[0].frame.back() / series[1].frame.back());
        floorRatios.push_back(series[0].frame.back() / series[2].frame.back());
        idleRatios.push_back(series[0].idle.back() / series[1].idle.back());
        cpuRatios.push_back(series[0].idleCpu.back() / series[1].idleCpu.back());
        // Null unless the caller wants the stage table; main asks for it at the largest processor
        // count.
        if (stages) stages->Add(values[0], values[1], values[2]);
    }
    const std::string where = ", " + Processors(cpus) + suffix;
    Row frame{"First frame, seen by the X server" + where,
              Format("%.1f ms", Median(series[0].frame)),
              Format("%.1f ms", Median(series[1].frame)),
              frameRatios,
              "<= 1.00",
              1.00,
              0,
              Format("by the programs' own clocks %.1f ms", Median(series[0].ownClock)) +
                  Format(" vs %.1f ms; baseline: one plain Qt window", Median(series[1].ownClock)),
              Format("%.1f ms (raw xcb, MIT-SHM", Median(series[2].frame)) +
                  Format("; ours %.2fx)", Median(floorRatios))};
    // At 2x the limit comes from this same figure at 1x. The two rows below keep their fixed goals
    // at both densities.
    if (twice) GoalFromOnceTheDensity(rows, frame);
    rows.push_back(frame);
    rows.push_back({"Until idle" + where, Format("%.1f ms", Median(series[0].idle)),
                    Format("%.1f ms", Median(series[1].idle)), idleRatios, "<= 1.30", 1.30, 0,
                    "the event loop about to wait with nothing left to do",
                    Format("%.1f ms", Median(series[2].idle))});
    rows.push_back({"CPU time to idle" + where, Format("%.1f ms", Median(series[0].idleCpu)),
                    Format("%.1f ms", Median(series[1].idleCpu)), cpuRatios, "<= 1.15", 1.15, 0,
                    "user + system time of the process from its start",
                    Format("%.1f ms", Median(series[2].idleCpu))});
}

// ---------------------------------------------------------------------------
// Memory with use

// KiB in a program's output as bytes.
double Bytes(const std::map<std::string, double>& values, const std::string& key) {
    // For the keys ending in _kib. The exact, decoded and surface sizes are reported in bytes
    // already and are read with Need.
    return Need(values, key) * 1024;
}

// bench_memory's 100 cycles of the five other windows shown and closed,
// against the bare program plus the exact bytes of what ours shows at each moment.
void MemoryFigures(const Options& options, std::vector<Row>& rows, int cpus, bool twice) {
    // One run covers 101 reports, so a third of the rounds is enough, though at least 3: 15 rounds
    // give 5 runs.
    const int runs = std::max(3, options.rounds / 3);
    // Must be at least 100, because the keys c100_ and c10_ are read below; bench_memory numbers
    // its cycles from 0 up to and including this value.
    const int cycles = 100;
    const std::string suffix = twice ? ", factor 2" : ", factor 1";
    const std::vector<std::string> env = twice ? kTwiceTheDensity : std::vector<std::string>{};
    const std::string log = options.work + "/memory.log";
    Progress("memory" + suffix + ", " + std::to_string(runs) + " runs of " + std::to_string(cycles) +
             " cycles");
    struct State {
        const char* prefix;
        const char* name;
        std::vector<double> ours, allowed, pss, dirty, ratios;
    };
    // `prefix` is what bench_memory puts before the keys of that moment. All lists in a State have
    // one entry per run.
    std::vector<State> states = {{"menu_", "the main menu after start-up", {}, {}, {}, {}, {}},
                                 {"c0_", "six windows shown", {}, {}, {}, {}, {}},
                                 {"c1_", "six windows, the five closed and shown again", {}, {}, {}, {}, {}},
                                 {"c100_", "six windows after 100 cycles", {}, {}, {}, {}, {}}};
    std::vector<double> bareRss, barePss, bareDirty, bareOwn, floorRss, growth, growthRatios, pssGrowth;
    for (int run = 0; run < runs; ++run) {
        std::map<std::string, double> o, b;
        // The bare program runs after ours in even runs and before it in odd ones, so a drift of
        // the machine does not always favour the same side.
        const auto bare = [&] {
            b = Values(Spawn({options.bin + "/bench_startup_baseline"}, log, true, 60, env, cpus).out);
        };
        if (run % 2 == 1) bare();
        o = Values(
            Spawn({options.bin + "/bench_memory", std::to_string(cycles)}, log, false, 600, env, cpus).out);
        if (run % 2 == 0) bare();
        floorRss.push_back(
            Bytes(Values(Spawn({options.bin + "/bench_floor"}, log, true, 60, env, cpus).out), "rss_kib"));
        bareRss.push_back(Bytes(b, "rss_kib"));
        barePss.push_back(Bytes(b, "pss_kib"));
        bareDirty.push_back(Bytes(b, "private_dirty_kib"));
        // The bare program's own picture and window surface in bytes, taken out of its Rss below
        // so that they are not allowed for twice.
        bareOwn.push_back(Need(b, "decoded_startup_bytes") + Need(b, "surface_bytes"));
        const double bareBase = bareRss.back() - bareOwn.back();
        for (State& state : states) {
            const std::string p = state.prefix;
            state.ours.push_back(Bytes(o, p + "rss_kib"));
            // What ours may use: the bare program without its own pixels, plus the pixels ours
            // holds at that moment. With a bare Rss of 60 MiB, 10 MiB of it its own pixels, and 30
            // MiB of exact bytes, 80 MiB are allowed; an Rss of 88 MiB is then a ratio of 1.10.
            state.allowed.push_back(bareBase + Need(o, p + "exact_bytes"));
            state.pss.push_back(Bytes(o, p + "pss_kib"));
            state.dirty.push_back(Bytes(o, p + "private_dirty_kib"));
            state.ratios.push_back(state.ours.back() / state.allowed.back());
        }
        // Counted from cycle 10, so that what the first cycles allocate once does not look like
        // steady growth. The limit of 1.01 lets an Rss of 100 MiB rise by 1 MiB over the 90
        // cycles.
        growth.push_back((Bytes(o, "c100_rss_kib") - Bytes(o, "c10_rss_kib")) / kMiB);
        growthRatios.push_back(Bytes(o, "c100_rss_kib") / Bytes(o, "c10_rss_kib"));
        pssGrowth.push_back((Bytes(o, "c100_pss_kib") - Bytes(o, "c10_pss_kib")) / kMiB);
    }
    const std::string floor = Format("%.1f MiB (raw xcb, its picture in shm)", Median(floorRss) / kMiB);
    for (const State& state : states) {
        std::string note = Format("Pss %.1f MiB", Median(state.pss) / kMiB) +
                           Format(", private dirty %.1f MiB", Median(state.dirty) / kMiB);
        // Compared as a std::string: `prefix` is a char pointer, and == on two pointers would
        // compare addresses instead of text.
        if (state.prefix == std::string("menu_"))
            note += Format(" (bare: Rss %.1f MiB", Median(bareRss) / kMiB) +
                    Format(", Pss %.1f MiB", Median(barePss) / kMiB) +
                    Format(", private dirty %.1f MiB)", Median(bareDirty) / kMiB);
        // The exact bytes are worked back from the medians of the allowed, bare and own sizes, as
        // they are not kept in a list of their own. With medians that come from different runs the
        // figure can differ slightly from any single run's.
        note += Format("; allowed: the bare program less its picture and surface (%.1f MiB)",
                       Median(bareOwn) / kMiB) +
                Format(" plus ours' exact bytes (%.1f MiB)",
                       (Median(state.allowed) - Median(bareRss) + Median(bareOwn)) / kMiB);
        rows.push_back({"Memory (Rss), " + std::string(state.name) + suffix,
                        Format("%.1f MiB", Median(state.ours) / kMiB),
                        Format("%.1f MiB", Median(state.allowed) / kMiB), state.ratios, "<= 1.15", 1.15, 0,
                        note, floor});
    }
    rows.push_back({"Memory (Rss) growth from cycle 10 to 100" + suffix, Format("%+.2f MiB", Median(growth)),
                    "-", growthRatios, "<= 1.01", 1.01, 0,
                    Format("ratio: cycle 100's Rss to cycle 10's; Pss %+.2f MiB", Median(pssGrowth)), "0"});
}

// ---------------------------------------------------------------------------
// Decoding

// A 16x16 baseline JFIF with 4:2:0 chroma, as the built-in pictures: decoding
// it costs next to nothing, so a run on it is the process's start and end.
void WriteTinyJpeg(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // errors through it. The standard one prints a message and ends the process.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 3;
    // The colour space must be set before jpeg_set_defaults, which derives the file's settings
    // from it: for RGB input it chooses YCbCr with chroma halved in both directions, the 4:2:0
    // wanted here.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One mid-grey row of 48 bytes serves for all 16 lines. jpeg_write_scanlines moves
    // next_scanline on, which ends the loop.
    std::vector<JSAMPLE> row(16 * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes what is still buffered and the end marker to the file, so it must come before fclose.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

void Decode(const Options& options, std::vector<Row>& rows, int cpus) {
    const std::string tiny = options.work + "/tiny.jpg";
    WriteTinyJpeg(tiny);
    const std::string log = options.work + "/decode.log";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(options.assets))
        if (entry.path().extension() == ".jpg") files.push_back(entry.path());
    // A directory is listed in no particular order; sorting keeps the table's rows the same from
    // run to run.
    std::sort(files.begin(), files.end());
    // A decoding costs a few milliseconds, against about ten for starting our
    // process (Qt's libraries) that the subtraction takes out again: its noise
    // needs more rounds than the other figures.
    const int rounds = options.rounds * 8;
    for (const fs::path& file : files) {
        Progress("decode " + file.filename().string() + ", " + std::to_string(rounds) + " rounds");
        // CPU time instead of elapsed time, so waiting for a processor or for the disk does not
        // count.
        auto ours = [&](const std::string& path) {
            return Spawn({options.bin + "/bench_decode", path}, log, false, 60, {}, cpus).cpuMs;
        };
        auto djpeg = [&](const char* dct, const std::string& path) {
            // Given without a directory, djpeg is looked up in PATH by execvp. Its pixels go to
            // /dev/null; on stdout they would pass through the pipe and be collected by Spawn.
            return Spawn({"djpeg", "-dct", dct, "-outfile", "/dev/null", path}, log, false, 60, {}, cpus)
                .cpuMs;
        };
        ours(file);  // warm the page cache for all
        djpeg("float", file);
        // Ours, the baseline (djpeg's float IDCT) and the floor (its integer
        // SIMD IDCT, libjpeg-turbo's fastest exact one), each on the picture
        // and on the tiny JPEG: six runs a round, in a rotating order.
        const auto run = [&](int which, const std::string& path) {
            return which == 0 ? ours(path) : djpeg(which == 1 ? "float" : "int", path);
        };
        std::vector<double> oursMs, djpegMs, floorMs, ratios;
        for (int round = 0; round < rounds; ++round) {
            double times[6];
            for (int step = 0; step < 6; ++step) {
                // A slot stands for a program and a file: slot / 2 is the program, and an even
                // slot is the picture, an odd one the tiny JPEG. Round 1 runs the slots 1, 2, 3,
                // 4, 5, 0; slot 3 is djpeg with the float IDCT on the tiny JPEG. Over six rounds
                // every slot has stood at every place once.
                const int slot = (step + round) % 6;
                times[slot] = run(slot / 2, slot % 2 == 0 ? file.string() : tiny);
            }
            // The run on the tiny JPEG stands for starting and ending the process: 14.2 ms on the
            // picture less 10.1 ms on the tiny file leaves 4.1 ms of decoding.
            oursMs.push_back(times[0] - times[1]);
            djpegMs.push_back(times[2] - times[3]);
            floorMs.push_back(times[4] - times[5]);
            ratios.push_back(oursMs.back() / djpegMs.back());
        }
        rows.push_back({"Decode " + file.filename().string() + " (CPU time)",
                        Format("%.2f ms", Median(oursMs)), Format("%.2f ms", Median(djpegMs)), ratios,
                        "<= 1.05", 1.05, 0, "baseline: djpeg -dct float; each less a run on a 16x16 JPEG",
                        Format("%.2f ms (djpeg -dct int, libjpeg-turbo's SIMD IDCT)", Median(floorMs))});
    }
}

// ---------------------------------------------------------------------------
// Repainting

// The six windows together: per round, the geometric mean of the windows' ratios.
Row AllWindows(const std::string& figure, const std::vector<std::vector<double>>& ratios,
               const std::vector<double>& oursUs, const std::vector<double>& baseUs, bool onScreen) {
    // The geometric mean weighs a ratio and its reciprocal alike: 2 and 0.5 give 1, where the
    // arithmetic mean would say 1.25. Each window counts the same, whatever its size. It needs
    // ratios above 0 and as many rounds for every window as for the first.
    std::vector<double> means;
    for (std::size_t round = 0; !ratios.empty() && round < ratios.front().size(); ++round) {
        double logs = 0;
        for (const auto& window : ratios) logs += std::log(window[round]);
        means.push_back(std::exp(logs / double(ratios.size())));
    }
    double ours = 0, base = 0;
    for (const double us : oursUs) ours += us;
    for (const double us : baseUs) base += us;
    return {figure,
            Format("%.0f us", ours),
            Format("%.0f us", base),
            means,
            "<= 1.10",
            1.10,
            0,
            "the six windows' medians added up; ratio: the geometric mean of the six windows' per round",
            onScreen ? "the baseline: one copy of the window's pixels and one MIT-SHM put"
                     : "the baseline: one copy of the window's pixels"};
}

// Each window repainted against the baseline: a row for the six together,
// and with `perWindow` one for each window.
void Repaint(const Options& options, std::vector<Row>& rows, bool twice, int cpus, bool perWindow) {
    // Paints per timing. bench_repaint divides by it, so the numbers it prints are for a single
    // paint.
    const int batch = 20;
    const std::string suffix = ", " + Processors(cpus) + (twice ? kAtTwice : "");
    Progress("repaint" + suffix + ", " + std::to_string(options.rounds * 2) + " rounds of " +
             std::to_string(batch) + " paints");
    // One run measures all windows both into an image and on screen, hence the longer time limit.
    // The alternation with the baseline happens inside bench_repaint, in one process.
    const RunResult run =
        Spawn({options.bin + "/bench_repaint", std::to_string(options.rounds * 2), std::to_string(batch)},
              options.work + "/repaint.log", false, 300,
              twice ? kTwiceTheDensity : std::vector<std::string>{}, cpus);
    struct Samples {
        std::vector<double> ours, base, ratios;
    };
    // A list searched by name instead of a map, which would sort the windows by key.
    std::vector<std::pair<std::string, Samples>> series;  // in the order printed
    std::istringstream lines(run.out);
    std::string kind, form;
    double oursNs, baseNs;
    while (lines >> kind >> form >> oursNs >> baseNs) {
        const std::string key = kind + " " + form;
        auto found =
            std::find_if(series.begin(), series.end(), [&](const auto& s) { return s.first == key; });
        if (found == series.end()) found = series.insert(series.end(), {key, {}});
        found->second.ours.push_back(oursNs / 1e3);
        found->second.base.push_back(baseNs / 1e3);
        // Both times come from the same printed line, that is, from the same round.
        found->second.ratios.push_back(oursNs / baseNs);
    }
    for (const bool screen : {false, true}) {
        const std::string where = screen ? ", on screen (repaint + flush)" : ", into an image";
        std::vector<std::vector<double>> ratios;
        std::vector<double> oursUs, baseUs;
        for (const auto& [key, samples] : series) {
            // A search from position 0 that must match there: a test for the beginning of the key.
            const bool onScreen = key.rfind("repaint_screen", 0) == 0;
            if (onScreen != screen) continue;
            ratios.push_back(samples.ratios);
            oursUs.push_back(Median(samples.ours));
            baseUs.push_back(Median(samples.base));
            // Comes after the samples are collected, so the row for all windows is complete even
            // when the single ones are left out.
            if (!perWindow) continue;
            const std::string formName = key.substr(key.find(' ') + 1);
            Row row{"Repaint " + formName + where + suffix,
                    Format("%.0f us", Median(samples.ours)),
                    Format("%.0f us", Median(samples.base)),
                    samples.ratios,
                    "<= 1.10",
                    1.10,
                    0,
                    onScreen ? "baseline: plain window whose paint is one drawImage"
                             : "baseline: one drawImage of an RGB32 image of the same size",
                    onScreen ? "the baseline: one copy of the window's pixels and one MIT-SHM put"
                             : "the baseline: one copy of the window's pixels"};
            if (twice) GoalFromOnceTheDensity(rows, row);
            rows.push_back(row);
        }
        Row row = AllWindows("Repaint, the six windows" + where + suffix, ratios, oursUs, baseUs, screen);
        // Finds its 1x row because main repaints at 1x first, with the same processor counts and
        // so the same names. The same holds for the single windows, whose rows are wanted at the
        // largest count in both passes.
        if (twice) GoalFromOnceTheDensity(rows, row);
        rows.push_back(row);
    }
}

// ---------------------------------------------------------------------------
// Printing

// Returns each window's page size in bytes (at 300 dpi).
std::map<std::string, double> Printing(const Options& options, std::vector<Row>& rows) {
    // Set where a private print service is running. Without it nothing is sent to the machine's
    // own printers; the empty result does no harm, as Spooling returns on the same test.
    if (!std::getenv("KOVRA_CUPS_DIR")) {
        Progress("printing skipped: no private print service (run through bench/run.sh)");
        return {};
    }
    Progress("printing every window at 300 and at 1200 dpi");
    const RunResult run =
        Spawn({options.bin + "/bench_print", "300", "1200"}, options.work + "/print.log", false, 300);
    std::map<std::string, std::map<int, double>> bytes;  // form -> dpi -> bytes
    // The windows in the order printed, as the map above sorts them by name.
    std::vector<std::string> order;
    std::istringstream lines(run.out);
    std::string word, form;
    int dpi;
    double size;
    while (lines >> word >> form >> dpi >> size) {
        if (!bytes.count(form)) order.push_back(form);
        // Filed under the resolution the printer object reports, not the one asked for. If it used
        // 300 dpi both times, the second size would replace the first and 1200 would be missing,
        // which the check below turns into an error.
        bytes[form][dpi] = size;
    }
    for (const std::string& name : order) {
        const auto& sizes = bytes[name];
        if (!sizes.count(300) || !sizes.count(1200))
            throw std::runtime_error("printing " + name + ": the printer did not take both resolutions");
        // One job at each resolution, so there is a single ratio and both quartiles equal it. With
        // limit and atLeast both 1, a smaller file at 1200 dpi misses the goal just as a larger
        // one does.
        rows.push_back({"Print " + name + ": bytes to the print service, 1200 vs 300 dpi",
                        Format("%.0f B", sizes.at(1200)),
                        Format("%.0f B", sizes.at(300)),
                        {sizes.at(1200) / sizes.at(300)},
                        "= 1.00",
                        1.0,
                        1.0,
                        "one job each"});
    }
    std::map<std::string, double> pages;
    for (const auto& [name, sizes] : bytes) pages[name] = sizes.at(300);
    return pages;
}

// From the click on "Print" to the job in the queue, against Qt's own lossless path.
// The floor: a page of the same size, made beforehand, handed to the same queue.
std::map<std::string, std::vector<double>> PrintFloor(const Options& options, int cpus,
                                                      const std::map<std::string, double>& pages) {
    // `pages` must not be empty: bench_print_floor ends with status 1 when it gets no NAME=BYTES,
    // and Spawn throws. It prints to the default queue, so a bench_print run must have set one up
    // before.
    std::vector<std::string> argv = {options.bin + "/bench_print_floor", std::to_string(options.rounds)};
    // Without decimals or exponent, since the program reads the size as a whole number:
    // Form5=183042.
    for (const auto& [name, bytes] : pages) argv.push_back(name + "=" + Format("%.0f", bytes));
    const RunResult run = Spawn(argv, options.work + "/spool.log", false, 600, {}, cpus);
    std::map<std::string, std::vector<double>> floorMs;
    std::istringstream lines(run.out);
    std::string word, form;
    double ns;
    while (lines >> word >> form >> ns) floorMs[form].push_back(ns / 1e6);
    return floorMs;
}

void Spooling(const Options& options, std::vector<Row>& rows, int cpus,
              const std::map<std::string, double>& pages) {
    if (!std::getenv("KOVRA_CUPS_DIR")) return;
    // A print's time swings by a few milliseconds against a total of tens: twice the rounds.
    const int rounds = 2 * options.rounds;
    Progress("print click to spool, " + Processors(cpus) + ", " + std::to_string(rounds) +
             " alternating rounds");
    const RunResult run = Spawn({options.bin + "/bench_print", "--spool", std::to_string(rounds)},
                                options.work + "/spool.log", false, 600, {}, cpus);
    // Ours, the baseline and their ratios by window, in milliseconds except for the ratios.
    std::map<std::string, std::vector<double>> o, b, r;
    std::vector<std::string> order;
    std::istringstream lines(run.out);
    std::string line, word, form;
    double oursNs, baseNs;
    // Line by line, because a spool line carries a further number, the time to the print's end.
    // Reading word by word would take that number for the start of the next record.
    while (std::getline(lines, line)) {  // spool FORM OURS_NS BASE_NS ...
        std::istringstream fields(line);
        if (!(fields >> word >> form >> oursNs >> baseNs) || word != "spool") continue;
        if (!o.count(form)) order.push_back(form);
        o[form].push_back(oursNs / 1e6);
        b[form].push_back(baseNs / 1e6);
        r[form].push_back(oursNs / baseNs);
    }
    // Only the windows timed here get a floor, with the page size Printing measured at 300 dpi.
    std::map<std::string, double> spooled;
    for (const std::string& name : order)
        if (pages.count(name)) spooled[name] = pages.at(name);
    // Follows the spool run, which made the default queue the floor is measured on. Not const,
    // because operator[] below adds an empty list for a window without a floor, and that is shown
    // as "-".
    auto floorMs = PrintFloor(options, cpus, spooled);
    for (const std::string& name : order)
        rows.push_back({"Print " + name + ": click to the job in the queue, " + Processors(cpus),
                        Format("%.1f ms", Median(o[name])), Format("%.1f ms", Median(b[name])), r[name],
                        "<= 0.60", 0.60, 0,
                        "baseline: Qt's QPrinter with lossless image rendering, same image and size",
                        floorMs[name].empty() ? std::string("-")
                                              : Format("%.1f ms (a page of as many bytes, made beforehand, "
                                                       "handed over)",
                                                       Median(floorMs[name]))});
}

Options Parse(int argc, char** argv) {
    Options options;
    // Options come in pairs of name and value, so the step is 2; a later one replaces an earlier
    // one of the same name.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--bin")
            options.bin = argv[i + 1];
        else if (key == "--assets")
            options.assets = argv[i + 1];
        else if (key == "--work")
            options.work = argv[i + 1];
        else if (key == "--rounds")
            options.rounds = std::max(3, std::atoi(argv[i + 1]));
        else
            throw std::runtime_error("unknown option " + key);
    }
    // These two have no usable default: the programs are started from the one, and the pictures to
    // decode are listed from the other.
    if (options.bin.empty() || options.assets.empty())
        throw std::runtime_error("usage: bench_runner --bin DIR --assets DIR [--rounds N] [--work DIR]");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = Parse(argc, argv);
        // Each figure at 1, 2 and 4 processors (as many as the runner has):
        // the first `count` of the runner's own hold the program measured.
        std::vector<int> counts;
        // With 3 processors the counts are 1 and 2, and `most` is 2. A process may use at least
        // one, so the list is not empty.
        const int own = int(OwnProcessors().size());
        for (const int count : {1, 2, 4})
            if (count <= own) counts.push_back(count);
        const int most = counts.back();
        std::vector<Row> rows;
        StartupStages stages, stagesAtTwice;
        // All 1x rows come before the 2x rows, whose goals are looked up among them. The stage
        // tables are filled at the largest count.
        for (const int count : counts)
            StartupFigures(options, rows, count == most ? &stages : nullptr, count, false);
        for (const int count : counts)
            StartupFigures(options, rows, count == most ? &stagesAtTwice : nullptr, count, true);
        MemoryFigures(options, rows, most, false);
        MemoryFigures(options, rows, most, true);
        // false first, for the same reason: the 2x repaint rows take their limits from the 1x
        // rows.
        for (const bool twice : {false, true})
            for (const int count : counts) Repaint(options, rows, twice, count, count == most);
        Decode(options, rows, 1);
        // Before Spooling, which needs the page sizes for its floor.
        const auto pages = Printing(options, rows);
        for (const int count : counts) Spooling(options, rows, count, pages);
        // The table comes once everything has been measured: if any step throws, there is the
        // error on stderr and status 1, and no partial table that could pass for a full result.
        PrintTable(rows);
        stages.Print(Processors(most) + ", factor 1");
        stagesAtTwice.Print(Processors(most) + ", factor 2");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_runner: %s\n", error.what());
        return 1;
    }
    return 0;
}
