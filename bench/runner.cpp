// bench_runner: runs every benchmark side by side with its baseline, in
// alternating order, and prints one Markdown table of ratios (ours divided by
// baseline: per round, then the median over the rounds, with the quartiles of
// the per-round ratios as the spread). bench/run.sh provides the X display
// and the print service; see there.
//
//   bench_runner --bin DIR --assets DIR [--rounds N] [--work DIR]
#include <fcntl.h>
#include <poll.h>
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

struct Options {
    std::string bin;
    std::string assets;
    std::string work = "/tmp";
    int rounds = 15;
};

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// ---------------------------------------------------------------------------
// Running a program

struct RunResult {
    std::string out;
    double cpuMs = 0;  // user + system time of the process
    int status = -1;
};

// Starts `argv` with stdin from /dev/null, stdout captured and stderr to
// `log`. With `stamp`, the child finds CLOCK_MONOTONIC just before its fork in
// KOVRA_BENCH_T0_NS: its start-up time then counts from there. `env` adds
// NAME=VALUE settings to the child's environment.
RunResult Spawn(const std::vector<std::string>& argv, const std::string& log, bool stamp, int timeoutS = 60,
                const std::vector<std::string>& env = {}) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string t0 = std::to_string(MonotonicNs());
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(devNull, 0);
        dup2(pipeFds[1], 1);
        if (logFd >= 0) dup2(logFd, 2);
        for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
        if (stamp) setenv("KOVRA_BENCH_T0_NS", t0.c_str(), 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    RunResult result;
    const long long deadline = MonotonicNs() + timeoutS * 1000000000LL;
    char buffer[4096];
    bool timedOut = false;
    for (;;) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int left = int(std::max(0LL, (deadline - MonotonicNs()) / 1000000));
        const int ready = poll(&fd, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, std::size_t(n));
    }
    close(pipeFds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.status = timedOut ? -2 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    result.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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
    std::map<std::string, double> values;
    std::istringstream lines(out);
    std::string key;
    double value;
    while (lines >> key >> value) values[key] = value;
    return values;
}

double Need(const std::map<std::string, double>& values, const std::string& key) {
    const auto found = values.find(key);
    if (found == values.end()) throw std::runtime_error("no " + key + " in a benchmark's output");
    return found->second;
}

// ---------------------------------------------------------------------------
// Statistics and the table

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const std::size_t low = std::size_t(std::floor(at));
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

constexpr double kNoLimit = 1e9;  // a figure judged by its note

struct Row {
    std::string figure;
    std::string ours;
    std::string baseline;
    std::vector<double> ratios;  // one per round
    std::string goal;
    double limit;      // the goal is met when the median ratio is at most this
    double floor = 0;  // ... and at least this
    std::string note;
};

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintTable(const std::vector<Row>& rows) {
    std::printf("| Figure | Ours | Baseline | Ratio (median) | Spread (p25-p75, n) | Goal | Met | Note |\n");
    std::printf("|---|---:|---:|---:|---|---|---|---|\n");
    for (const Row& row : rows) {
        const double median = Median(row.ratios);
        const bool met = median <= row.limit + 1e-9 && median >= row.floor - 1e-9;
        const char* verdict = row.limit >= kNoLimit ? "see note" : met ? "yes" : "**no**";
        std::printf("| %s | %s | %s | %.3f | %.3f-%.3f, %zu | %s | %s | %s |\n", row.figure.c_str(),
                    row.ours.c_str(), row.baseline.c_str(), median, Quantile(row.ratios, 0.25),
                    Quantile(row.ratios, 0.75), row.ratios.size(), row.goal.c_str(), verdict,
                    row.note.c_str());
    }
}

// Where the start-up time goes: each stage's median over the rounds, from
// the marks both start-up programs report.
struct StartupStages {
    struct Stage {
        const char* key;  // the mark that ends the stage
        const char* name;
        std::vector<double> oursMs, baseMs;
    };
    std::vector<Stage> stages = {
        {"t_main_us", "Process start to `main` (fork, exec, dynamic linking)", {}, {}},
        {"t_qt_us", "Qt and the application object", {}, {}},
        {"t_built_us",
         "Windows built, the main window's native window with them (ours: six windows)",
         {},
         {}},
        {"t_shown_us", "To the main window's showing", {}, {}},
        {"t_paint_us", "Showing to the first paint (the window manager maps the window)", {}, {}},
        {"t_flushed_us", "First paint to its flush (decoding, drawing)", {}, {}},
        {"first_frame_us", "Flush to the X server's answer", {}, {}},
    };

    void Add(const std::map<std::string, double>& ours, const std::map<std::string, double>& base);
    void Print() const;
};

void StartupStages::Add(const std::map<std::string, double>& ours, const std::map<std::string, double>& base) {
    double oursBefore = 0, baseBefore = 0;
    for (Stage& stage : stages) {
        const double oursAt = Need(ours, stage.key), baseAt = Need(base, stage.key);
        stage.oursMs.push_back((oursAt - oursBefore) / 1e3);
        stage.baseMs.push_back((baseAt - baseBefore) / 1e3);
        oursBefore = oursAt;
        baseBefore = baseAt;
    }
}

void StartupStages::Print() const {
    if (stages.front().oursMs.empty()) return;
    std::printf("\nStart-up by stage (median of each stage over %zu rounds; the medians need not add up to the "
                "total's):\n\n",
                stages.front().oursMs.size());
    std::printf("| Stage | Ours | Baseline | Difference |\n|---|---:|---:|---:|\n");
    for (const Stage& stage : stages) {
        const double ours = Median(stage.oursMs), base = Median(stage.baseMs);
        std::printf("| %s | %.2f ms | %.2f ms | %+.2f ms |\n", stage.name, ours, base, ours - base);
    }
}

void Progress(const std::string& text) { std::fprintf(stderr, "bench: %s\n", text.c_str()); }

// A figure on a screen of twice the density: both programs see QT_SCALE_FACTOR=2.
const std::vector<std::string> kTwiceTheDensity = {"QT_SCALE_FACTOR=2"};
constexpr const char* kAtTwice = " at 2x";

// A figure at twice the density may not fall behind the same figure at 1x by
// more than that figure's own noise (half its spread, at least 0.03).
void GoalFromOnceTheDensity(const std::vector<Row>& rows, Row& twice) {
    const std::string once = twice.figure.substr(0, twice.figure.size() - std::strlen(kAtTwice));
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.figure == once; });
    if (found == rows.end()) return;
    const double noise = std::max(0.03, (Quantile(found->ratios, 0.75) - Quantile(found->ratios, 0.25)) / 2);
    twice.limit = Median(found->ratios) + noise;
    twice.goal = Format("<= %.2f (1x + noise)", twice.limit);
}

// ---------------------------------------------------------------------------
// Start-up and memory

constexpr double kMiB = 1024.0 * 1024.0;

void StartupAndMemory(const Options& options, std::vector<Row>& rows, StartupStages& stages) {
    const std::string ours = options.bin + "/bench_startup_kovra";
    const std::string base = options.bin + "/bench_startup_baseline";
    const std::string log = options.work + "/startup.log";
    // The first frame's time swings by a tenth between runs, far more than
    // the memory figures do: it takes four times the rounds, and every
    // fourth of them measures the memory too.
    const int timingRounds = 4 * options.rounds;
    Progress("start-up, " + std::to_string(timingRounds) + " alternating rounds");
    Spawn({ours}, log, true);  // page cache and font cache warm for both
    Spawn({base}, log, true);

    std::vector<double> oursMs, baseMs, timeRatios;
    std::vector<double> oursIdle, baseIdle, idleRatios, oursIdleCpu, baseIdleCpu;
    std::vector<double> oursStart, bareStart, startRatios, startOverhead;
    std::vector<double> oursAll, allRatios, allOverhead, surfaces;
    double decodedStart = 0, decodedAll = 0, baseDecoded = 0, windows = 0;
    for (int round = 0; round < timingRounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        std::map<std::string, double> o, b, a;
        if (oursFirst) o = Values(Spawn({ours}, log, true).out);
        b = Values(Spawn({base}, log, true).out);
        if (!oursFirst) o = Values(Spawn({ours}, log, true).out);

        oursMs.push_back(Need(o, "first_frame_us") / 1e3);
        baseMs.push_back(Need(b, "first_frame_us") / 1e3);
        timeRatios.push_back(oursMs.back() / baseMs.back());
        oursIdle.push_back(Need(o, "idle_us") / 1e3);
        baseIdle.push_back(Need(b, "idle_us") / 1e3);
        idleRatios.push_back(oursIdle.back() / baseIdle.back());
        oursIdleCpu.push_back(Need(o, "idle_cpu_us") / 1e3);
        baseIdleCpu.push_back(Need(b, "idle_cpu_us") / 1e3);
        stages.Add(o, b);
        if (round % 4 != 0) continue;

        a = Values(Spawn({ours, "--all-windows"}, log, true).out);

        // Against the bare program itself, whatever ours holds beyond it.
        baseDecoded = Need(b, "decoded_startup_bytes");
        decodedStart = Need(o, "decoded_startup_bytes");
        decodedAll = Need(a, "decoded_all_bytes");
        windows = Need(a, "windows");
        const double baseHwm = Need(b, "hwm_startup_kib") * 1024.0;
        bareStart.push_back(baseHwm);
        oursStart.push_back(Need(o, "hwm_startup_kib") * 1024.0);
        startRatios.push_back(oursStart.back() / baseHwm);
        startOverhead.push_back((oursStart.back() - baseHwm) / kMiB);
        oursAll.push_back(Need(a, "hwm_all_kib") * 1024.0);
        allRatios.push_back(oursAll.back() / baseHwm);
        allOverhead.push_back((oursAll.back() - baseHwm) / kMiB);
        surfaces.push_back(Need(a, "extra_surface_bytes") / kMiB);
    }
    rows.push_back({"Start-up: process start to the main menu's first frame",
                    Format("%.1f ms", Median(oursMs)), Format("%.1f ms", Median(baseMs)), timeRatios,
                    "<= 1.00", 1.00, 0, "six windows built; baseline: one plain window"});
    rows.push_back({"Start-up until idle (ours: the other windows' deferred loading done)",
                    Format("%.1f ms", Median(oursIdle)), Format("%.1f ms", Median(baseIdle)), idleRatios,
                    "nothing of note", kNoLimit, 0,
                    Format("CPU time to idle %.1f ms", Median(oursIdleCpu)) +
                        Format(" vs %.1f ms; ours waits 50 ms after its first frame before loading",
                               Median(baseIdleCpu))});
    rows.push_back({"Peak memory after start-up (VmHWM)", Format("%.1f MiB", Median(oursStart) / kMiB),
                    Format("%.1f MiB", Median(bareStart) / kMiB), startRatios, "nothing of note", kNoLimit, 0,
                    Format("baseline: the bare program; %.1f MiB more", Median(startOverhead)) +
                        Format("; pictures held %.1f MiB", decodedStart / kMiB) +
                        Format(" (baseline %.1f MiB)", baseDecoded / kMiB)});
    rows.push_back({"Peak memory, all " + Format("%.0f", windows) + " windows shown and painted",
                    Format("%.1f MiB", Median(oursAll) / kMiB), Format("%.1f MiB", Median(bareStart) / kMiB),
                    allRatios, "nothing of note", kNoLimit, 0,
                    Format("baseline: the bare program after start-up; %.1f MiB more", Median(allOverhead)) +
                        Format(", of which %.1f MiB the other windows' surfaces", Median(surfaces)) +
                        Format("; pictures held %.1f MiB", decodedAll / kMiB)});
    Progress(Format("baseline's own picture %.1f MiB", baseDecoded / kMiB));
}

// The first frame on a screen of twice the density, ours against the same baseline.
void StartupAtTwice(const Options& options, std::vector<Row>& rows) {
    const std::string ours = options.bin + "/bench_startup_kovra";
    const std::string base = options.bin + "/bench_startup_baseline";
    const std::string log = options.work + "/startup2x.log";
    const int timingRounds = 2 * options.rounds;
    Progress("start-up at 2x, " + std::to_string(timingRounds) + " alternating rounds");
    Spawn({ours}, log, true, 60, kTwiceTheDensity);
    Spawn({base}, log, true, 60, kTwiceTheDensity);
    std::vector<double> oursMs, baseMs, ratios;
    for (int round = 0; round < timingRounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        std::map<std::string, double> o, b;
        if (oursFirst) o = Values(Spawn({ours}, log, true, 60, kTwiceTheDensity).out);
        b = Values(Spawn({base}, log, true, 60, kTwiceTheDensity).out);
        if (!oursFirst) o = Values(Spawn({ours}, log, true, 60, kTwiceTheDensity).out);
        oursMs.push_back(Need(o, "first_frame_us") / 1e3);
        baseMs.push_back(Need(b, "first_frame_us") / 1e3);
        ratios.push_back(oursMs.back() / baseMs.back());
    }
    Row row{std::string("Start-up: process start to the main menu's first frame") + kAtTwice,
            Format("%.1f ms", Median(oursMs)),
            Format("%.1f ms", Median(baseMs)),
            ratios,
            "",
            kNoLimit,
            0,
            "QT_SCALE_FACTOR=2 for both"};
    GoalFromOnceTheDensity(rows, row);
    rows.push_back(row);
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
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(16 * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

void Decode(const Options& options, std::vector<Row>& rows) {
    const std::string tiny = options.work + "/tiny.jpg";
    WriteTinyJpeg(tiny);
    const std::string log = options.work + "/decode.log";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(options.assets))
        if (entry.path().extension() == ".jpg") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // A decoding costs a few milliseconds, against about ten for starting our
    // process (Qt's libraries) that the subtraction takes out again: its noise
    // needs more rounds than the other figures.
    const int rounds = options.rounds * 8;
    for (const fs::path& file : files) {
        Progress("decode " + file.filename().string() + ", " + std::to_string(rounds) + " rounds");
        auto ours = [&](const std::string& path) {
            return Spawn({options.bin + "/bench_decode", path}, log, false).cpuMs;
        };
        auto djpeg = [&](const std::string& path) {
            return Spawn({"djpeg", "-dct", "float", "-outfile", "/dev/null", path}, log, false).cpuMs;
        };
        ours(file);  // warm the page cache for both
        djpeg(file);
        std::vector<double> oursMs, djpegMs, ratios;
        for (int round = 0; round < rounds; ++round) {
            // The four runs of a round in a rotating order.
            double times[4];
            for (int step = 0; step < 4; ++step) {
                const int which = (step + round) % 4;
                const std::string& path = which % 2 == 0 ? file.string() : tiny;
                times[which] = which < 2 ? ours(path) : djpeg(path);
            }
            oursMs.push_back(times[0] - times[1]);
            djpegMs.push_back(times[2] - times[3]);
            ratios.push_back(oursMs.back() / djpegMs.back());
        }
        rows.push_back({"Decode " + file.filename().string() + " (CPU time)",
                        Format("%.2f ms", Median(oursMs)), Format("%.2f ms", Median(djpegMs)), ratios,
                        "<= 1.05", 1.05, 0, "baseline: djpeg -dct float; both less a run on a 16x16 JPEG"});
    }
}

// ---------------------------------------------------------------------------
// Repainting

void Repaint(const Options& options, std::vector<Row>& rows, bool twice) {
    const int batch = 20;
    const std::string suffix = twice ? kAtTwice : "";
    Progress("repaint" + suffix + ", " + std::to_string(options.rounds * 2) + " rounds of " +
             std::to_string(batch) + " paints");
    const RunResult run = Spawn(
        {options.bin + "/bench_repaint", std::to_string(options.rounds * 2), std::to_string(batch)},
        options.work + "/repaint.log", false, 300, twice ? kTwiceTheDensity : std::vector<std::string>{});
    struct Samples {
        std::vector<double> ours, base, ratios;
    };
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
        found->second.ratios.push_back(oursNs / baseNs);
    }
    for (const bool screen : {false, true}) {
        for (const auto& [key, samples] : series) {
            const bool onScreen = key.rfind("repaint_screen", 0) == 0;
            if (onScreen != screen) continue;
            const std::string formName = key.substr(key.find(' ') + 1);
            Row row{"Repaint " + formName + (onScreen ? ", on screen (repaint + flush)" : ", into an image") +
                        suffix,
                    Format("%.0f us", Median(samples.ours)),
                    Format("%.0f us", Median(samples.base)),
                    samples.ratios,
                    "<= 1.10",
                    1.10,
                    0,
                    onScreen ? "baseline: plain window whose paint is one drawImage"
                             : "baseline: one drawImage of an RGB32 image of the same size"};
            if (twice) GoalFromOnceTheDensity(rows, row);
            rows.push_back(row);
        }
    }
}

// ---------------------------------------------------------------------------
// Printing

void Printing(const Options& options, std::vector<Row>& rows) {
    if (!std::getenv("KOVRA_CUPS_DIR")) {
        Progress("printing skipped: no private print service (run through bench/run.sh)");
        return;
    }
    Progress("printing every window at 300 and at 1200 dpi");
    const RunResult run =
        Spawn({options.bin + "/bench_print", "300", "1200"}, options.work + "/print.log", false, 300);
    std::map<std::string, std::map<int, double>> bytes;  // form -> dpi -> bytes
    std::vector<std::string> order;
    std::istringstream lines(run.out);
    std::string word, form;
    int dpi;
    double size;
    while (lines >> word >> form >> dpi >> size) {
        if (!bytes.count(form)) order.push_back(form);
        bytes[form][dpi] = size;
    }
    for (const std::string& name : order) {
        const auto& sizes = bytes[name];
        if (!sizes.count(300) || !sizes.count(1200))
            throw std::runtime_error("printing " + name + ": the printer did not take both resolutions");
        rows.push_back({"Print " + name + ": bytes to the print service, 1200 vs 300 dpi",
                        Format("%.0f B", sizes.at(1200)),
                        Format("%.0f B", sizes.at(300)),
                        {sizes.at(1200) / sizes.at(300)},
                        "= 1.00",
                        1.0,
                        1.0,
                        "one job each"});
    }
}

// From the click on "Print" to the job in the queue, against Qt's own lossless path.
void Spooling(const Options& options, std::vector<Row>& rows) {
    if (!std::getenv("KOVRA_CUPS_DIR")) return;
    Progress("print click to spool, " + std::to_string(options.rounds) + " alternating rounds");
    const RunResult run = Spawn({options.bin + "/bench_print", "--spool", std::to_string(options.rounds)},
                                options.work + "/spool.log", false, 600);
    std::map<std::string, std::vector<double>> o, b, r;
    std::vector<std::string> order;
    std::istringstream lines(run.out);
    std::string line, word, form;
    double oursNs, baseNs;
    while (std::getline(lines, line)) {  // spool FORM OURS_NS BASE_NS OURS_END_NS
        std::istringstream fields(line);
        if (!(fields >> word >> form >> oursNs >> baseNs) || word != "spool") continue;
        if (!o.count(form)) order.push_back(form);
        o[form].push_back(oursNs / 1e6);
        b[form].push_back(baseNs / 1e6);
        r[form].push_back(oursNs / baseNs);
    }
    for (const std::string& name : order)
        rows.push_back({"Print " + name + ": click to the job in the queue",
                        Format("%.1f ms", Median(o[name])), Format("%.1f ms", Median(b[name])), r[name],
                        "<= 0.60", 0.60, 0,
                        "baseline: Qt's QPrinter with lossless image rendering, same image and size"});
}

Options Parse(int argc, char** argv) {
    Options options;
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
    if (options.bin.empty() || options.assets.empty())
        throw std::runtime_error("usage: bench_runner --bin DIR --assets DIR [--rounds N] [--work DIR]");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = Parse(argc, argv);
        std::vector<Row> rows;
        StartupStages stages;
        StartupAndMemory(options, rows, stages);
        StartupAtTwice(options, rows);
        Repaint(options, rows, false);
        Repaint(options, rows, true);
        Decode(options, rows);
        Printing(options, rows);
        Spooling(options, rows);
        PrintTable(rows);
        stages.Print();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_runner: %s\n", error.what());
        return 1;
    }
    return 0;
}
