#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# unit, print, install and end-to-end tests through ctest, then the unit tests
# under AddressSanitizer and UndefinedBehaviorSanitizer with a bounded fuzzing
# run of the picture decoders, then a start-to-quit run under valgrind.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
ninja -C "$root/build"
(cd "$root/build" && ctest --output-on-failure --timeout 600 -j4)
"$root/tools/sanitize.sh"
"$root/tools/valgrind-run.sh" "$root/build/kovra"
echo "test.sh: all tests passed"
