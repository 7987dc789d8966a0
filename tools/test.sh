#!/usr/bin/env bash
# Builds everything and runs every test. SANITIZE=ON builds with the
# address and undefined-behaviour sanitizers into build/sanitize.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
sanitize="${SANITIZE:-OFF}"
dir=build/test
[ "$sanitize" = "ON" ] && dir=build/sanitize
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DSANITIZE="$sanitize" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" </dev/null
