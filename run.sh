#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Without a
# display it runs on a virtual one and saves a screenshot instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/tools/setup.sh"
ninja -C "$root/build" kovra
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    exec "$root/tools/screenshot.sh" "$root/build/kovra" "$root/build/screenshot.png"
fi
exec "$root/build/kovra"
