#!/usr/bin/env bash
# Every command-line program answers "--help" and "-h" with its usage on
# standard output and exit 0, and an unknown option with the usage on
# standard error and exit 2.
# Usage: help_cli_test.sh PROGRAM...
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for prog in "$@"; do
  name="$(basename "$prog")"
  # The programs that write files write them in their current directory.
  for args in "--help" "-h" "--no-such-option" "--help --no-such-option"; do
    # shellcheck disable=SC2086
    (cd "$work" && "$prog" $args </dev/null >"$work/out" 2>"$work/err")
    rc=$?
    case "$args" in
      --no-such-option)
        [ "$rc" -eq 2 ] || fail "$name $args: exit $rc, expected 2"
        grep -q 'usage: ' "$work/err" || fail "$name $args: no usage on stderr: $(cat "$work/err")"
        grep -q 'no-such-option' "$work/err" || fail "$name $args: stderr does not name the option"
        [ ! -s "$work/out" ] || fail "$name $args: printed on stdout: $(cat "$work/out")"
        ;;
      *)
        [ "$rc" -eq 0 ] || fail "$name $args: exit $rc, expected 0"
        grep -q "usage: $name" "$work/out" || fail "$name $args: no usage on stdout: $(cat "$work/out")"
        [ ! -s "$work/err" ] || fail "$name $args: printed on stderr: $(cat "$work/err")"
        ;;
    esac
  done
done
[ -z "$(ls -A "$work" | grep -v -x -e out -e err)" ] || fail "files written: $(ls -A "$work")"
if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "help and unknown options: all checks passed"
