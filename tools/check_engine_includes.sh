#!/usr/bin/env bash
# Checks that engine code (everything under the given source directory)
# includes only the standard headers on the allowlist below, and project
# headers only from inside that directory: nothing from platform/, the tool
# or the tests, however the path is spelt. The engine reaches the world only
# through the host record.
#
# Usage: tools/check_engine_includes.sh <source-dir>
set -euo pipefail

# The allowlist grows only with a reason beside each header. These declare
# types, constants and pure functions that call no operating-system service.
allowed=(
  '<cstdint>' '<cstddef>' '<climits>' '<cstring>' '<array>' '<span>' '<string_view>'
  '<type_traits>' '<limits>' '<bit>' '<utility>' '<algorithm>' '<source_location>'
  '<cstdarg>'  # va_list for the engine's own log formatter: compiler builtins, no library call
)

[ $# -eq 1 ] || { echo "usage: $0 <source-dir>" >&2; exit 2; }
dir=$1
[ -d "$dir" ] || { echo "$dir: no such directory" >&2; exit 2; }
root=$(realpath "$dir")
status=0
# Standard headers: one awk pass over every angle-bracket include.
if ! { printf '%s\n' "${allowed[@]}"; echo '--includes--';
       grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$dir" --include='*.h' --include='*.cpp' || true; } |
  awk '
    $0 == "--includes--" { inc = 1; next }
    !inc { ok[$0] = 1; next }
    {
      split($0, f, ":"); header = $0; sub(/^[^<]*/, "", header); sub(/>.*$/, ">", header)
      if (!(header in ok)) {
        printf "%s:%s: engine code includes %s, which is not on the allowlist\n", f[1], f[2], header > "/dev/stderr"; bad = 1
      }
    }
    END { exit bad }'; then
  status=1
fi

# Project headers: the compiler looks beside the including file first, then
# in the source directory; either way the header must be a file of the tree.
# A path with ".." or a leading "/" is refused outright, so no spelling can
# leave the tree. One awk pass checks them all against the tree's files.
if ! (cd "$root" && find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||'; echo '--includes--';
      grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . --include='*.h' --include='*.cpp' | sed 's|^\./||' || true) |
  awk -v dir="$dir" '
    $0 == "--includes--" { inc = 1; next }
    !inc { have[$0] = 1; next }
    {
      split($0, f, ":"); file = f[1]; lineno = f[2]
      path = $0; sub(/^[^"]*"/, "", path); sub(/".*$/, "", path)
      base = file; if (base ~ /\//) sub(/\/[^\/]*$/, "", base); else base = ""
      beside = base == "" ? path : base "/" path
      if (path ~ /(^|\/)\.\.(\/|$)/ || path ~ /^\//) {
        printf "%s/%s:%s: engine code includes \"%s\", a path that may leave %s\n", dir, file, lineno, path, dir > "/dev/stderr"; bad = 1
      } else if (!(path in have) && !(beside in have)) {
        printf "%s/%s:%s: engine code includes \"%s\", which is not under %s\n", dir, file, lineno, path, dir > "/dev/stderr"; bad = 1
      }
    }
    END { exit bad }'; then
  status=1
fi
exit $status
