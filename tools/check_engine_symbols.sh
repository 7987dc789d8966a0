#!/usr/bin/env bash
# Checks that an engine archive reaches no operating-system or C-library
# service: every symbol its objects leave undefined, less those the archive
# defines itself, must be on the allowlist below. In a plain build (no
# sanitizer or coverage instrumentation) no object may keep anything in
# .data or .bss either: the engine keeps no mutable global state.
#
# Usage: tools/check_engine_symbols.sh <archive.a>...
set -euo pipefail

# The allowlist grows only with a reason beside each name.
allowed=(
  memcpy memmove memset memcmp memchr strlen  # the compiler emits these for copies, fills and loops
  __stack_chk_fail                            # stack protector of the distribution's default flags
  _GLOBAL_OFFSET_TABLE_                       # position-independent code
  _ZTVN10__cxxabiv120__function_type_infoE   # clang's function-pointer check of the fuzz build's UBSan
)
allowed_prefixes=(__asan_ __ubsan_ __tsan_ __gcov_ __sanitizer_cov_ __sancov_ __start___sancov_ __stop___sancov_)  # instrumentation of sanitizer, coverage and fuzz builds

[ $# -ge 1 ] || { echo "usage: $0 <archive.a>..." >&2; exit 2; }
status=0
for archive in "$@"; do
  if [ ! -f "$archive" ]; then
    echo "$archive: no such archive" >&2
    exit 2
  fi
  defined=$(nm --defined-only --format=posix "$archive" 2>/dev/null | awk 'NF >= 2 && $1 !~ /:$/ {print $1}' | sort -u)
  undefined=$(nm --undefined-only --format=posix "$archive" 2>/dev/null | awk 'NF >= 2 && $1 !~ /:$/ {print $1}' | sort -u)
  instrumented=0
  bad=()
  for sym in $(comm -23 <(printf '%s\n' $undefined) <(printf '%s\n' $defined)); do
    ok=0
    for a in "${allowed[@]}"; do [ "$sym" = "$a" ] && ok=1 && break; done
    for p in "${allowed_prefixes[@]}"; do
      case "$sym" in "$p"*) ok=1; instrumented=1 ;; esac
    done
    [ $ok -eq 1 ] || bad+=("$sym")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "$archive: engine code uses services outside the allowlist:" >&2
    for sym in "${bad[@]}"; do
      echo "  $sym ($(echo "$sym" | c++filt))" >&2
    done
    status=1
  fi
  # Writable data: sections .data, .data.*, .bss, .bss.* of nonzero size
  # (.data.rel.ro is read-only once relocated and is allowed).
  if [ $instrumented -eq 0 ]; then
    writable=$(size -A "$archive" | awk '
      /^[^ ]+ +\(ex / { obj = $1 }
      $1 ~ /^\.(data|bss)(\.|$)/ && $1 !~ /^\.data\.rel\.ro/ && $2 > 0 { print obj ": " $1 " " $2 " bytes" }')
    if [ -n "$writable" ]; then
      echo "$archive: engine objects keep mutable global data:" >&2
      echo "$writable" | sed 's/^/  /' >&2
      status=1
    fi
  fi
done
exit $status
