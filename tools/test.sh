#!/usr/bin/env bash
# Builds everything and runs every test: the CI command. By default it runs
# the suite as built normally (build/test). The deeper checks take longer
# than CI allows on a small machine and are run while working:
#   SANITIZE=ON   the suite under the address and undefined-behaviour
#                 sanitizers instead (build/sanitize).
#   FULL=1        the plain suite, the sanitized one, the engine's phone
#                 trace (an engine built with ENGINE_TTS_TRACE, build/trace),
#                 then each fuzz target for FUZZ_SECONDS (default 5) on its
#                 seeds (tools/fuzz.sh).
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
  cmake -S . -B build/trace -DENGINE_TTS_TRACE=ON >/dev/null
  cmake --build build/trace -j "$jobs" --target trace_tests
  ctest --test-dir build/trace --output-on-failure -R PhoneTrace </dev/null
  FUZZ_JOBS="$jobs" tools/fuzz.sh all "${FUZZ_SECONDS:-5}"
  exit 0
fi
case "${SANITIZE:-OFF}" in
  OFF) suite build/test OFF ;;
  ON) suite build/sanitize ON ;;
  *) echo "test.sh: SANITIZE is ON or OFF" >&2; exit 2 ;;
esac
