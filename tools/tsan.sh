#!/usr/bin/env bash
# Builds the unit tests with clang under ThreadSanitizer (in build-tsan, reused between runs) and runs
# the printing tests against private print schedulers (tests/cups/with_cupsd.sh): the shared ones in
# one scheduler, each fault case in a scheduler of its own, the ends of the program in one more. A
# print runs on a thread of its own; this is where a race between it and the window thread shows.
# Quiet on success; on failure it prints the log of the step that failed and exits non-zero.
#   tsan.sh [STAGE]     build, print, or both in turn (the default)
#   KOVRA_TSAN_DIR      build folder (default <repo>/build-tsan)
#   KOVRA_TSAN_JOBS     parallel build jobs (default 6)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=${KOVRA_TSAN_DIR:-$root/build-tsan}
stage=${1:-all}
case $stage in
    build | print | all) ;;
    *)
        echo "tsan: unknown stage '$stage' (build, print or all)" >&2
        exit 2
        ;;
esac
tool=tsan
# shellcheck source=tools/clang-tree.sh
. "$root/tools/clang-tree.sh"
start_script clang clang++ cmake ninja cupsd

# Any report in a log, also one from a child process whose exit code nobody checks.
tsan_clean() { ! grep -qE '^WARNING: ThreadSanitizer|^SUMMARY: ThreadSanitizer' "$1"; }

run_print_tests() {
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan.supp"
    export QT_QPA_PLATFORM=offscreen
    unset DISPLAY WAYLAND_DISPLAY
    local tests=$build/tests/kovra_unit_tests cases
    "$root/tests/cups/with_cupsd.sh" "$tests" --gtest_brief=1 --gtest_filter='Print*:StalledSchedulerTest.*'
    "$root/tests/cups/with_cupsd.sh" "$tests" --gtest_brief=1 --gtest_filter='Ends/PrintExitTest.*'
    cases=$("$tests" --gtest_list_tests --gtest_filter='Cases/PrintFaultTest.*' | sed -n 's|^  [A-Za-z]*/\([A-Za-z]*\).*|\1|p')
    local pids=() name
    for name in $cases; do
        "$root/tests/cups/with_cupsd.sh" "$tests" --gtest_brief=1 \
            --gtest_filter="Cases/PrintFaultTest.*/$name" >"$tmp/case.$name.log" 2>&1 &
        pids+=($!)
    done
    local failed=0 pid
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    cat "$tmp"/case.*.log
    ((failed == 0)) && tsan_clean "$log"
}

if [[ $stage == build || $stage == all ]]; then
    step "configuring $build" configure_clang_tree "$root" "$build" "-fsanitize=thread -fno-omit-frame-pointer"
    step "building" ninja -C "$build" -j "${KOVRA_TSAN_JOBS:-6}" kovra_unit_tests
fi
if [[ $stage == print || $stage == all ]]; then
    [[ -x $build/tests/kovra_unit_tests ]] || {
        echo "tsan: nothing is built in $build yet (run: tools/tsan.sh build)" >&2
        exit 1
    }
    # run_print_tests writes the log itself so that the cases' logs are in it too.
    if ! run_print_tests >"$log" 2>&1 || ! tsan_clean "$log"; then
        echo "tsan: printing tests under ThreadSanitizer failed" >&2
        grep -E -A30 '^WARNING: ThreadSanitizer' "$log" | head -n 200 >&2 || tail -n 200 "$log" >&2
        exit 1
    fi
    echo "tsan: ok ($(grep -c '^\[  PASSED  \]' "$log") runs of the printing tests, no race reported)"
fi
