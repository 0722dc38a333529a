#!/usr/bin/env bash
# Installs what is missing, builds Release and runs the whole test suite; then builds the tests
# with ThreadSanitizer and runs the multi-threaded stress tests under it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

"$root/scripts/build.sh" "$root/build/release"
(cd "$root/build/release" && "$root/scripts/with-display.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

MORVANE_TARGET=MorvaneTests "$root/scripts/build.sh" "$root/build/tsan" -DMORVANE_SANITIZE=thread
(cd "$root/build/tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    "$root/scripts/with-display.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 900 -R 'Stress')
