#!/usr/bin/env bash
# Builds everything and runs every test: the CI command. By default it runs
# the suite as built normally (build/test), again under the address and
# undefined-behaviour sanitizers (build/sanitize), and then each fuzz target
# for a few seconds on its seeds (tools/fuzz.sh, build/fuzz).
#   SANITIZE=OFF  only the normal suite;  SANITIZE=ON  only the sanitized one.
#   FUZZ_SECONDS  each fuzz target's smoke run (default 5).
#   JOBS          parallel builds and tests (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

suite() { # suite <build dir> <ON|OFF>
  cmake -S . -B "$1" -DSANITIZE="$2" >/dev/null
  cmake --build "$1" -j "$jobs"
  ctest --test-dir "$1" --output-on-failure -j "$jobs" </dev/null
}

case "${SANITIZE:-}" in
  OFF) suite build/test OFF ;;
  ON) suite build/sanitize ON ;;
  "")
    suite build/test OFF
    suite build/sanitize ON
    FUZZ_JOBS="$jobs" tools/fuzz.sh all "${FUZZ_SECONDS:-5}"
    ;;
  *) echo "test.sh: SANITIZE is ON, OFF or unset" >&2; exit 2 ;;
esac
