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
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  lineno=${rest%%:*}
  text=${rest#*:}
  header=$(echo "$text" | sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(<[^>]*>\).*/\1/p')
  if [ -n "$header" ]; then
    ok=0
    for a in "${allowed[@]}"; do [ "$header" = "$a" ] && ok=1 && break; done
    if [ $ok -eq 0 ]; then
      echo "$file:$lineno: engine code includes $header, which is not on the allowlist" >&2
      status=1
    fi
  fi
  quoted=$(echo "$text" | sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p')
  if [ -n "$quoted" ]; then
    # The compiler looks beside the including file first, then in the
    # source directory; either way the header must lie inside it.
    resolved=""
    for base in "$(dirname "$file")" "$root"; do
      candidate=$(realpath -m "$base/$quoted")
      if [ -f "$candidate" ]; then resolved=$candidate; break; fi
    done
    if [ -z "$resolved" ]; then
      echo "$file:$lineno: engine code includes \"$quoted\", which is not under $dir" >&2
      status=1
    elif [ "${resolved#"$root"/}" = "$resolved" ]; then
      echo "$file:$lineno: engine code includes \"$quoted\" from outside $dir ($resolved)" >&2
      status=1
    fi
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$dir" --include='*.h' --include='*.cpp' || true)
exit $status
