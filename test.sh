#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
ninja -C "$root/build"
cd "$root/build"
ctest --output-on-failure --timeout 600 -j2
