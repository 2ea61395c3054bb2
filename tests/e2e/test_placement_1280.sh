#!/usr/bin/env bash
# screen: 1280x1024x24
# The placement test on a screen larger than the windows, where every window is centred.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test_placement.sh"
