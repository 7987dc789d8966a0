#!/usr/bin/env bash
# Builds everything and runs every test: the CI command. By default it runs
# the suite as built normally (build/test). The deeper checks take longer
# than CI allows on a small machine and are run while working:
#   SANITIZE=ON   the suite under the address and undefined-behaviour
#                 sanitizers instead (build/sanitize).
#   FULL=1        the plain suite, the sanitized one, then each fuzz target
#                 for FUZZ_SECONDS (default 5) on its seeds (tools/fuzz.sh).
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

if [ "${FULL:-}" = 1 ]; then
  suite build/test OFF
  suite build/sanitize ON
  FUZZ_JOBS="$jobs" tools/fuzz.sh all "${FUZZ_SECONDS:-5}"
  exit 0
fi
case "${SANITIZE:-OFF}" in
  OFF) suite build/test OFF ;;
  ON) suite build/sanitize ON ;;
  *) echo "test.sh: SANITIZE is ON or OFF" >&2; exit 2 ;;
esac
