# shellcheck shell=bash
# Sourced by tools/sanitize.sh and tools/tsan.sh: the steps of a script and the clang build folder of
# the unit tests under a sanitizer. The script sets `tool` (its name in messages) first.
# shellcheck disable=SC2154

# start_script PROGRAM...: stops unless every PROGRAM is there; makes the script's scratch folder
# (`tmp`, removed on exit) and the log of its steps (`log`).
start_script() {
    local program
    for program in "$@"; do
        command -v "$program" >/dev/null || {
            echo "$tool: '$program' is missing (tools/setup.sh installs it)" >&2
            exit 1
        }
    done
    tmp=$(mktemp -d "${TMPDIR:-/tmp}/kovra-$tool.XXXXXX")
    trap 'rm -rf "$tmp"' EXIT
    log="$tmp/step.log"
}

# step NAME COMMAND...: runs a step with its output in the log; shows the log if it fails.
step() {
    local name=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        echo "$tool: $name failed" >&2
        tail -n 200 "$log" >&2
        exit 1
    fi
}

# configure_clang_tree ROOT BUILD FLAGS [CMAKE-ARGUMENT...]: configures BUILD for the unit tests alone,
# built with clang and FLAGS. A folder configured with another compiler cannot switch to clang: it is
# started afresh. The debugging information is line tables only: a sanitizer's report names the
# function, file and line of each frame from them, and the full information would cost a fifth of the
# build. Test discovery at build time would run the instrumented binary inside ninja; at test time it
# stays out of the way, and these scripts run the binary themselves anyway.
configure_clang_tree() {
    local root=$1 build=$2 flags=$3
    shift 3
    if [[ -f $build/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
        -DKOVRA_TESTS=ON -DKOVRA_TOOLS=OFF -DKOVRA_BENCH=OFF -DKOVRA_SANITIZE_CHECKS=OFF \
        -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST "$@"
}
