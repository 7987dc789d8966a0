#!/usr/bin/env bash
# Runs the engine include check on a small source tree of its own: headers
# inside the tree pass, a standard header off the allowlist and any path that
# leaves the tree (platform/, the tool, "../") fail, as does a header that is
# not there at all.
# Usage: check_engine_includes_test.sh PATH_TO_CHECK_SCRIPT
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/source/common" "$work/resforge" "$work/platform"
echo '#pragma once' >"$work/source/common/a.h"
echo '#pragma once' >"$work/resforge/x.h"
echo '#pragma once' >"$work/platform/file.h"
failures=0
while IFS='|' read -r include expected; do
  printf '#include %s\n' "$include" >"$work/source/common/b.cpp"
  "$check" "$work/source" >/dev/null 2>&1
  rc=$?
  if [ "$rc" -ne "$expected" ]; then
    echo "FAIL: #include $include gave $rc, expected $expected"
    failures=$((failures + 1))
  fi
done <<'CASES'
"common/a.h"|0
"a.h"|0
<cstdint>|0
<cstdio>|1
"platform/file.h"|1
"../platform/file.h"|1
"../../resforge/x.h"|1
"nothere.h"|1
CASES
[ "$failures" -eq 0 ] && echo "8 passed, 0 failed" || echo "$((8 - failures)) passed, $failures failed"
exit $((failures > 0))
