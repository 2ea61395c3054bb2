#!/usr/bin/env bash
# Builds the unit tests and the picture fuzzer with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer (in build-asan, reused between runs), runs the
# unit tests on Qt's offscreen platform, then fuzzes the picture decoding path
# for a bounded time on a fresh copy of the seed corpus. Quiet on success; on
# failure it prints the log of the step that failed and exits non-zero.
#   sanitize.sh [STAGE]   build, unit, print, fuzz, or all of them in turn (the
#                         default); build-fuzzer builds only the fuzzer, which
#                         fuzz needs: ctest fuzzes while the unit tests build
#   KOVRA_FUZZ_SECONDS  total fuzzing time (default 60; 0 skips fuzzing)
#   KOVRA_ASAN_DIR      build folder (default <repo>/build-asan)
#   KOVRA_GTEST_FILTER  a --gtest_filter for the unit stage (default all but the print stage's and the
#                       wine cases); set, the print stage is left out
# Crash inputs are kept in <build folder>/fuzz-artifacts.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=${KOVRA_ASAN_DIR:-$root/build-asan}
fuzzSeconds=${KOVRA_FUZZ_SECONDS:-60}
stage=${1:-all}
case $stage in
    build | build-fuzzer | unit | print | fuzz | all) ;;
    *)
        echo "sanitize: unknown stage '$stage' (build, build-fuzzer, unit, print, fuzz or all)" >&2
        exit 2
        ;;
esac
[[ $fuzzSeconds =~ ^[0-9]+$ ]] || {
    echo "sanitize: KOVRA_FUZZ_SECONDS must be a whole number of seconds, not '$fuzzSeconds'" >&2
    exit 2
}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

tool=sanitize
# shellcheck source=tools/clang-tree.sh
. "$root/tools/clang-tree.sh"
start_script clang clang++ cmake ninja

# --- Build --------------------------------------------------------------------------------------

# build_stage TARGET...: configures the folder and builds the targets.
build_stage() {
    step "configuring $build" configure_clang_tree "$root" "$build" "$sanitizers" -DKOVRA_FUZZ=ON
    step "building" ninja -C "$build" "$@"
    summary+=("built $* in $build")
}

# --- Sanitizer settings -------------------------------------------------------------------------

sanitizer_settings() {
    local needed=$build/kovra_fuzz_picture
    [[ $stage == fuzz ]] || needed=$build/tests/kovra_unit_tests
    [[ -x $needed && -x $build/kovra_fuzz_picture ]] || {
        echo "sanitize: nothing is built in $build yet (run: tools/sanitize.sh build)" >&2
        exit 1
    }
    local symbolizer
    symbolizer=$(command -v llvm-symbolizer || true)
    export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:strict_string_checks=1:abort_on_error=0:halt_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:report_error_type=1"
    [[ -z $symbolizer ]] || export ASAN_SYMBOLIZER_PATH="$symbolizer"
    export QT_QPA_PLATFORM=offscreen
    unset DISPLAY WAYLAND_DISPLAY
    export XDG_RUNTIME_DIR="$tmp/xdg-runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
}

# Any sanitizer report in a log, also one from a child process whose exit code nobody checks.
sanitizer_clean() {
    ! grep -qE '^==[0-9]+==ERROR: |runtime error: |^SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' "$1"
}
passed_in_log() { sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$log"; }
# A case skipped inside this run would pass unseen: every case here must run.
none_skipped() { ! grep -q '^\[  SKIPPED \]' "$1"; }

# --- Unit tests ---------------------------------------------------------------------------------

# The cases that print through a private print service, as one filter. The print stage runs those
# that print, against one private scheduler as before; not those that stop or kill it or end the
# program while it prints, nor the driverless ones with a scheduler of their own: one process after
# the others, a forked child can wait forever on a lock that another thread held, and libcups keeps
# the first HOME it saw. ctest runs every one of them in a process of its own.
printCases=$(grep -v '^#' "$root/tests/cups/print_service_cases.txt" | paste -sd:)
# Each suite in a process and with a scheduler of its own: the program chooses its printer once per
# run, so one suite's queues would be the next one's choice.
printStageSuites=(PrintCupsTest PrintCockpitWindows PrintThenFly)

# The wine cases run against the real wine in ctest's wine entries, not here.
wineCases='Wine*'

unit_tests() {
    local filter=${KOVRA_GTEST_FILTER:--$printCases:$wineCases}
    (cd "$build/tests" && ./kovra_unit_tests --gtest_brief=1 --gtest_filter="$filter") && sanitizer_clean "$log" &&
        none_skipped "$log"
}
unit_stage() {
    step "unit tests under ASan+UBSan" unit_tests
    summary+=("$(passed_in_log) unit tests")
}

print_tests() {
    local suite
    for suite in "${printStageSuites[@]}"; do
        (cd "$build/tests" && "$root/tests/cups/with_cupsd.sh" ./kovra_unit_tests --gtest_brief=1 \
            --gtest_filter="$suite.*") || return 1
    done
    sanitizer_clean "$log" && none_skipped "$log"
}
print_stage() {
    if [[ -n ${KOVRA_GTEST_FILTER:-} ]]; then
        summary+=("printing tests left out (KOVRA_GTEST_FILTER is set)")
        return
    fi
    step "printing tests under ASan+UBSan" print_tests
    summary+=("$(passed_in_log | awk '{n += $1} END {print n}') printing tests")
}

# --- Fuzzing ------------------------------------------------------------------------------------

fuzz_stage() {
    if ((fuzzSeconds == 0)); then
        summary+=("fuzzing skipped")
        return
    fi
    corpus="$tmp/corpus"
    artifacts="$build/fuzz-artifacts"
    mkdir -p "$corpus" "$artifacts"
    step "making the seed corpus" "$root/tests/fuzz/make_seeds.sh" "$corpus"
    # libjpeg is the system's, without coverage feedback: keep every seed, even those that add no
    # coverage of ours, so that each JPEG coding stays a starting point for mutations.
    fuzz() {
        "$build/kovra_fuzz_picture" "$corpus" -dict="$root/tests/fuzz/picture.dict" -keep_seed=1 \
            -max_total_time="$fuzzSeconds" -timeout=5 -rss_limit_mb=2048 -max_len=16384 \
            -artifact_prefix="$artifacts/" -print_final_stats=1 && sanitizer_clean "$log"
    }
    step "fuzzing the picture decoders for ${fuzzSeconds}s (crash inputs in $artifacts)" fuzz
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    summary+=("fuzzer ${runs:-?} inputs in ${fuzzSeconds}s, clean")
}

summary=()
[[ $stage != build-fuzzer ]] || build_stage kovra_fuzz_picture
[[ $stage != build && $stage != all ]] || build_stage kovra_fuzz_picture kovra_unit_tests kovra_launch_probe
[[ $stage == build || $stage == build-fuzzer ]] || sanitizer_settings
[[ $stage != unit && $stage != all ]] || unit_stage
[[ $stage != print && $stage != all ]] || print_stage
[[ $stage != fuzz && $stage != all ]] || fuzz_stage
printf -v joined '%s; ' "${summary[@]}"
echo "sanitize $stage: ok (${joined%; })"
