#!/usr/bin/env bash
# Configures and builds one configuration: scripts/build.sh [build-dir] [extra cmake args...]
# MORVANE_JOBS sets the number of parallel jobs, MORVANE_TARGET builds one target only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build/release}"
shift || true
jobs="${MORVANE_JOBS:-$(nproc)}"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
if [ -n "${MORVANE_TARGET:-}" ]; then
    cmake --build "$build_dir" --parallel "$jobs" --target "$MORVANE_TARGET"
else
    cmake --build "$build_dir" --parallel "$jobs"
fi
