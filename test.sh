#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# through ctest: unit, layer, print, wine, install and end-to-end tests, the
# unit tests under AddressSanitizer and UndefinedBehaviorSanitizer with a
# bounded fuzzing run of the picture decoders, and a start-to-quit run under
# valgrind. Most of them wait on servers rather than compute, and each has
# its own display, scheduler or prefix: they run side by side.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
# The program and its sanitizer build are built side by side, before the entries that wait on servers
# run: built beside those, at any priority, the sanitizer build either starved on a loaded machine or
# slowed the window managers of the end-to-end tests. ctest's sanitize.build then has nothing to do.
"$root/tools/sanitize.sh" build &
sanitizeBuild=$!
ninja -C "$root/build" || {
    wait "$sanitizeBuild" || true
    exit 1
}
wait "$sanitizeBuild"
# An end-to-end test holds three slots (tests/CMakeLists.txt): six slots more than processors run two
# of them at once on two processors, beside two other entries, and seven on fifteen.
jobs=$(($(nproc) + 6))
(cd "$root/build" && ctest --output-on-failure --timeout 1800 -j"$jobs")
echo "test.sh: all tests passed"
