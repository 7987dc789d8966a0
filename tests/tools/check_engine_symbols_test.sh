#!/usr/bin/env bash
# Runs the engine symbol check on archives of one small object each, built
# as the engine is: plainly, and optimised at link time with machine code
# beside the intermediate code (-ffat-lto-objects, as the Release build
# compiles the engine). A pure function passes; a call of puts() (a built-in
# function, which the link-time symbol table leaves out) and mutable global
# data fail in both builds. An object with intermediate code only (-flto
# alone) fails whatever it holds: the check cannot see what it calls.
# Usage: check_engine_symbols_test.sh PATH_TO_CHECK_SCRIPT PATH_TO_CXX_COMPILER
set -uo pipefail
check="$1"
cxx="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat >"$work/pure.cpp" <<'EOF'
#include <cstring>
extern "C" int vqFixtureSum(const unsigned char* p, unsigned n, unsigned char* pOut)
{
    std::memcpy(pOut, p, n);
    int s = 0;
    for (unsigned i = 0; i < n; i++) s += p[i];
    return s;
}
EOF
cat >"$work/puts.cpp" <<'EOF'
#include <cstdio>
extern "C" int vqFixtureSay(int n)
{
    std::puts("engine code must not print");
    return n + 1;
}
EOF
cat >"$work/global.cpp" <<'EOF'
static int g_nCalls;
extern "C" int vqFixtureCount() { return ++g_nCalls; }
EOF

failures=0
cases=0
while IFS='|' read -r source flags expected says; do
  cases=$((cases + 1))
  name="${source}_$(echo "$flags" | tr -c 'a-z0-9\n' '_')"
  # shellcheck disable=SC2086  # flags are words
  if ! "$cxx" -std=c++20 -fno-exceptions -fno-rtti $flags -c "$work/$source.cpp" -o "$work/$name.o"; then
    echo "FAIL: $source.cpp with $flags did not compile"
    failures=$((failures + 1))
    continue
  fi
  rm -f "$work/lib$name.a"
  ar rcs "$work/lib$name.a" "$work/$name.o" 2>/dev/null
  "$check" "$work/lib$name.a" >"$work/out" 2>&1
  rc=$?
  if [ "$rc" -ne "$expected" ]; then
    echo "FAIL: $source.cpp with $flags gave $rc, expected $expected"
    sed 's/^/  /' "$work/out"
    failures=$((failures + 1))
  elif [ -n "$says" ] && ! grep -qF -- "$says" "$work/out"; then
    echo "FAIL: $source.cpp with $flags: the check did not say \"$says\""
    sed 's/^/  /' "$work/out"
    failures=$((failures + 1))
  fi
done <<'CASES'
pure|-O2|0|
pure|-O2 -flto -ffat-lto-objects|0|
puts|-O2|1|  puts (puts)
puts|-O0|1|  puts (puts)
puts|-O2 -flto -ffat-lto-objects|1|  puts (puts)
global|-O2|1|.bss 4 bytes
global|-O2 -flto -ffat-lto-objects|1|.bss 4 bytes
puts|-O2 -flto|1|-ffat-lto-objects
pure|-O2 -flto|1|-ffat-lto-objects
CASES
echo "$((cases - failures)) passed, $failures failed"
exit $((failures > 0))
