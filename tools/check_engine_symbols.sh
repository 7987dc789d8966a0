#!/usr/bin/env bash
# Checks that an engine archive reaches no operating-system or C-library
# service: every symbol its objects leave undefined, less those the archive
# defines itself, must be on the allowlist below. In a plain build (no
# sanitizer or coverage instrumentation) no object may keep anything in
# .data or .bss either: the engine keeps no mutable global state.
#
# The symbols are read from each object's ELF symbol table (readelf), never
# through nm's link-time-optimisation plugin: that lists only what GCC's
# intermediate code declares, and leaves out calls of built-in functions
# (puts, printf, memset ...). An object compiled with -flto and no machine
# code beside its intermediate code (GCC's default "slim" object, or LLVM
# bitcode) hides what it calls until the final link, so the check refuses
# it rather than pass it unseen: the build compiles the engine with
# -ffat-lto-objects when it optimises at link time.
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
  # Lines of a symbol table: "Num: Value Size Type Bind Vis Ndx Name".
  if ! symbols=$(LC_ALL=C readelf --syms --wide "$archive" 2>&1) || [[ "$symbols" == *"Error:"* ]]; then
    echo "$archive: cannot read the objects' symbol tables (not ELF objects, such as LLVM bitcode of a -flto build?):" >&2
    printf '%s\n' "$symbols" | grep 'Error:' | head -n 3 | sed 's/^/  /' >&2
    status=1
    continue
  fi
  slim=$(printf '%s\n' "$symbols" | awk '
    /^File: / { obj = $2 }
    $1 ~ /^[0-9]+:$/ && $8 == "__gnu_lto_slim" { print obj }')
  if [ -n "$slim" ]; then
    echo "$archive: objects compiled for link-time optimisation without machine code, whose calls cannot be seen (compile the engine with -ffat-lto-objects):" >&2
    echo "$slim" | sed 's/^/  /' >&2
    status=1
    continue
  fi
  defined=$(printf '%s\n' "$symbols" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $4 != "SECTION" && $4 != "FILE" && NF >= 8 {print $8}' | sort -u)
  undefined=$(printf '%s\n' "$symbols" | awk '$1 ~ /^[0-9]+:$/ && $7 == "UND" && NF >= 8 {print $8}' | sort -u)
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
