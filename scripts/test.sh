#!/usr/bin/env bash
# Installs what is missing, builds Release and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release"
cd "$root/build/release"
"$root/scripts/with-display.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
