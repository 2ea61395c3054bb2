#pragma once
// What every program measured (ours, the baselines, the floor) shares, so that
// all are timed and measured in exactly the same way: the clock, the start
// time that the runner stamps just before it starts the process, the CPU time,
// the peak resident memory and the memory from smaps. No Qt here: the floor
// uses it too.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/resource.h>

namespace bench {

inline long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The runner's CLOCK_MONOTONIC stamp taken just before fork and exec; without
// it (started by hand) the time counts from main.
inline long long ProcessStartNs() {
    static const long long start = [] {
        const char* stamp = std::getenv("KOVRA_BENCH_T0_NS");
        return stamp ? std::atoll(stamp) : MonotonicNs();
    }();
    return start;
}

// Peak resident set so far, in KiB.
inline long PeakResidentKiB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// CPU time (user and system) the process has used so far, in microseconds.
inline long long CpuUs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

inline void Report(const char* key, long long value) { std::printf("%s %lld\n", key, value); }

// Microseconds from the process's start to now, reported under `key`: the
// stages of the start-up, the same in both programs.
inline void Mark(const char* key) { Report(key, (MonotonicNs() - ProcessStartNs()) / 1000); }

// The process's memory now from /proc/self/smaps_rollup: "rss_kib",
// "pss_kib" (shared pages divided among the processes mapping them) and
// "private_dirty_kib" (pages written by this process alone: heap, pictures),
// each under `prefix`, then "hwm_kib" (peak resident set).
inline void ReportMemory(const char* prefix = "") {
    std::FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r");
    long rss = -1, pss = -1, dirty = -1;
    char line[256];
    while (rollup && std::fgets(line, sizeof line, rollup)) {
        std::sscanf(line, "Rss: %ld kB", &rss);
        std::sscanf(line, "Pss: %ld kB", &pss);
        std::sscanf(line, "Private_Dirty: %ld kB", &dirty);
    }
    if (rollup) std::fclose(rollup);
    const struct {
        const char* name;
        long value;
    } values[] = {
        {"rss_kib", rss}, {"pss_kib", pss}, {"private_dirty_kib", dirty}, {"hwm_kib", PeakResidentKiB()}};
    for (const auto& value : values) std::printf("%s%s %ld\n", prefix, value.name, value.value);
}

// What start-up costs until the process is idle: "idle_us" from the process's
// start, "idle_cpu_us" of CPU time.
inline void ReportIdle() {
    Report("idle_us", (MonotonicNs() - ProcessStartNs()) / 1000);
    Report("idle_cpu_us", CpuUs());
}

}  // namespace bench
