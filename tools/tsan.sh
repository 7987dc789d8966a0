#!/usr/bin/env bash
# Builds the recogniser's engine tests under ThreadSanitizer (into
# build/tsan) and runs the tests whose host threads share the engine object:
# the service loop, the audio ring and deferred destroys, REPEAT times
# (default 5). Any data race or other ThreadSanitizer report fails the
# script; the full output is kept in build/tsan/tsan.log.
#   tools/tsan.sh [GTEST_FILTER]
#   JOBS   parallel build jobs (default: all cores).
#   REPEAT runs of the chosen tests (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
filter="${1:-*Service*:*Ring*:*Destroy*}"
repeat="${REPEAT:-5}"

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -g" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build/tsan -j "$jobs" --target esrkernel_tests

bin=build/tsan/tests/esrkernel_tests
log=build/tsan/tsan.log
# Some kernels randomise mappings beyond what ThreadSanitizer's fixed shadow
# layout allows; run without address randomisation where setarch can.
run=()
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
status=0
(cd build/tsan/tests && TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "${run[@]}" ./esrkernel_tests --gtest_filter="$filter" --gtest_repeat="$repeat" --gtest_brief=1) \
  >"$log" 2>&1 || status=$?
reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
tail -n 5 "$log"
if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ]; then
  echo "tsan.sh: $reports ThreadSanitizer report(s), exit $status; see $log" >&2
  grep -A 12 '^WARNING: ThreadSanitizer' "$log" | head -n 60 >&2 || true
  exit 1
fi
ran=$(grep -c '^\[  PASSED  \]' "$log" || true)
if [ "$ran" -eq 0 ]; then
  echo "tsan.sh: no test ran under filter '$filter'" >&2
  exit 1
fi
echo "tsan.sh: $ran run(s) of '$filter', no ThreadSanitizer report"
