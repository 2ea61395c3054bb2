#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# through ctest: unit, layer, print, wine, install and end-to-end tests, the
# unit tests under AddressSanitizer and UndefinedBehaviorSanitizer with a
# bounded fuzzing run of the picture decoders, and a start-to-quit run under
# valgrind. Most entries wait on servers rather than compute, and each has its
# own display, scheduler or prefix: twice as many run side by side as there
# are processors. The sanitizer build is an entry too (sanitize.build), at a
# low priority beside the others.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
ninja -C "$root/build"
jobs=$(($(nproc) * 2))
((jobs >= 4)) || jobs=4
(cd "$root/build" && ctest --output-on-failure --timeout 1800 -j"$jobs")
echo "test.sh: all tests passed"
