#!/usr/bin/env python3
"""Measures builds of the program side by side, in alternating order, for on/off decisions.

    bench/onoff.py ROUNDS NAME=BUILD_DIR [NAME=BUILD_DIR ...]

Each BUILD_DIR is a Release build (`build-bench` of a source tree, with bench_startup_kovra,
bench_repaint and bench_cycles built); the first one is the reference. A NAME that starts with
"bare" runs that build's bench_startup_baseline instead, for the start-up figures only. On an Xvfb of its own
(6144x1600x24, as bench/run.sh) with openbox, pinned to the processors ONOFF_CPUS names
(default 6-14), every round runs each build's start-up once at 1x and
once at 2x (QT_SCALE_FACTOR=2), in an order that turns by one build from round to round; repaints and
show cycles run in every third round (they are long and steady). It prints, per figure and build, the median
of the per-round values and the median of the per-round ratios to the reference with their quartiles.
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def quantile(values, q):
    values = sorted(values)
    at = q * (len(values) - 1)
    low = int(at)
    high = min(low + 1, len(values) - 1)
    return values[low] + (values[high] - values[low]) * (at - low)


def values_of(text):
    found = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                found[parts[0]] = float(parts[1])
            except ValueError:
                pass
    return found


def run(argv, env_extra=None, stamp=False):
    env = dict(os.environ)
    env.update(env_extra or {})
    if stamp:
        env["KOVRA_BENCH_T0_NS"] = str(time.clock_gettime_ns(time.CLOCK_MONOTONIC))
    done = subprocess.run(["taskset", "-c", os.environ.get("ONOFF_CPUS", "6-14")] + argv, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, timeout=300)
    if done.returncode != 0:
        raise RuntimeError(" ".join(argv) + " failed with " + str(done.returncode))
    return done.stdout


def start_display(work):
    display_file = os.path.join(work, "display")
    with open(display_file, "w") as out:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "6144x1600x24", "-nolisten",
                                 "tcp", "-noreset"], stdout=out, stderr=subprocess.DEVNULL)
    for _ in range(500):
        text = open(display_file).read().strip()
        if re.fullmatch(r"\d+", text):
            break
        time.sleep(0.02)
    os.environ["DISPLAY"] = ":" + text
    for folder in ("xdg-config", "xdg-cache", "xdg-data", "xdg-runtime"):
        os.makedirs(os.path.join(work, folder), mode=0o700)
    os.environ.update(XDG_CONFIG_HOME=os.path.join(work, "xdg-config"),
                      XDG_CACHE_HOME=os.path.join(work, "xdg-cache"),
                      XDG_DATA_HOME=os.path.join(work, "xdg-data"),
                      XDG_RUNTIME_DIR=os.path.join(work, "xdg-runtime"))
    for name in ("QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "WAYLAND_DISPLAY"):
        os.environ.pop(name, None)
    openbox = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        check = subprocess.run(["xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"],
                               capture_output=True, text=True).stdout
        if "window id" in check:
            break
        time.sleep(0.02)
    time.sleep(0.2)
    return [openbox, xvfb]


def main():
    rounds = int(sys.argv[1])
    builds = [arg.split("=", 1) for arg in sys.argv[2:]]
    work = tempfile.mkdtemp(prefix="kovra-onoff.")
    started = start_display(work)
    samples = {}  # (figure, build) -> per-round values

    def add(figure, name, value):
        samples.setdefault((figure, name), []).append(value)

    try:
        for round_ in range(rounds):
            turn = round_ % len(builds)
            order = builds[turn:] + builds[:turn]
            for scale in ("1", "2"):
                for name, build in order:
                    program = "bench_startup_baseline" if name.startswith("bare") else "bench_startup_kovra"
                    out = values_of(run([build + "/bench/" + program], {"QT_SCALE_FACTOR": scale},
                                        stamp=True))
                    add("first frame %sx (ms)" % scale, name, out["first_frame_us"] / 1000)
                    add("idle %sx (ms)" % scale, name, out["idle_us"] / 1000)
                    add("CPU to idle %sx (ms)" % scale, name, out["idle_cpu_us"] / 1000)
                    add("peak memory at start-up %sx (MiB)" % scale, name, out["hwm_startup_kib"] / 1024)
            if round_ % 3 == 0:
                for scale in ("1", "2"):
                    for name, build in order:
                        if name.startswith("bare"):
                            continue
                        out = run([build + "/bench/bench_repaint", "5", "20"], {"QT_SCALE_FACTOR": scale})
                        per = {}
                        for line in out.splitlines():
                            kind, form, ours, _ = line.split()
                            per.setdefault((kind, form), []).append(float(ours) / 1000)
                        for (kind, form), times in per.items():
                            what = "into an image" if kind == "repaint_image" else "on screen"
                            add("repaint %s %s %sx (us)" % (form, what, scale), name, statistics.median(times))
                        out = run([build + "/bench/bench_cycles", "100"], {"QT_SCALE_FACTOR": scale})
                        for line in out.splitlines():
                            parts = line.split()
                            if parts[0].startswith("show"):
                                add("%s of the five %sx (ms)" % (parts[0][:5].replace("show1", "first showing")
                                                                 .replace("show2", "second showing"), scale),
                                    name, float(parts[1]) / 1000)
                            elif parts[0] == "cycle":
                                fields = dict(zip(parts[2::2], parts[3::2]))
                                add("PSS after %s show cycles %sx (MiB)" % (parts[1], scale), name,
                                    float(fields["pss_kib"]) / 1024)
                                add("resident after %s show cycles %sx (MiB)" % (parts[1], scale), name,
                                    float(fields["rss_kib"]) / 1024)
                                add("pictures held after %s cycles %sx (MiB)" % (parts[1], scale), name,
                                    float(fields["pictures_bytes"]) / 1048576)
    finally:
        for process in started:
            process.send_signal(signal.SIGTERM)
            process.wait()
        shutil.rmtree(work, ignore_errors=True)

    reference = builds[0][0]
    figures = []
    for figure, _ in samples:
        if figure not in figures:
            figures.append(figure)
    print("| Figure | " + " | ".join(name for name, _ in builds) + " |")
    print("|---|" + "---:|" * len(builds))
    for figure in figures:
        cells = []
        base = samples[(figure, reference)]
        for name, _ in builds:
            values = samples.get((figure, name))
            if not values:
                cells.append("")
                continue
            cell = "%.2f" % statistics.median(values)
            if name != reference:
                ratios = [v / b for v, b in zip(values, base) if b]
                cell += " (%.3f, %.3f-%.3f)" % (statistics.median(ratios), quantile(ratios, 0.25),
                                               quantile(ratios, 0.75))
            cells.append(cell)
        print("| %s | %s |" % (figure, " | ".join(cells)))


if __name__ == "__main__":
    main()
