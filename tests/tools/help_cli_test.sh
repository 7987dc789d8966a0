#!/usr/bin/env bash
# Every command-line program answers "--help" and "-h" with its usage on
# standard output, nothing on standard error, and exit 0; an unknown option
# with the usage on standard error naming the option, nothing on standard
# output, and exit 2; a command line that lacks an argument or a value with
# its reason on standard error, nothing on standard output, and exit 2.
# Nothing of this writes a file.
# Usage: help_cli_test.sh PROGRAM...
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The cases every program answers: arguments|exit code.
common_cases='--help|0
-h|0
--no-such-option|2'

# The cases of one program, by name: arguments|exit code. A command line
# short of an argument or a value is each program's own. fwmerge takes no
# arguments at all, so help asked for beside another argument is refused
# there; the others answer the help and ignore the rest.
program_cases() {
  case "$1" in
    engen) printf '%s\n' 'dict data|2' '--help --no-such-option|0' ;;
    engineres) printf '%s\n' '-InputDir|2' '--help --no-such-option|0' ;;
    esrfeat) printf '%s\n' '-m|2' '--help --no-such-option|0' ;;
    esrrec) printf '%s\n' '-d|2' '--help --no-such-option|0' ;;
    esrtrain) printf '%s\n' '-o|2' '--help --no-such-option|0' ;;
    fwmerge) printf '%s\n' 'Ulmora.ini|2' '--help --no-such-option|2' ;;
    gmlc) printf '%s\n' '-ResDir|2' '--help --no-such-option|0' ;;
    kores) printf '%s\n' 'write -o|2' '--help --no-such-option|0' ;;
    smrules) printf '%s\n' 'rules.txt|2' '--help --no-such-option|0' ;;
    speechnoise) printf '%s\n' 'white 20 7|2' '--help --no-such-option|0' ;;
    ttsprobe) printf '%s\n' 'runs --cp|2' '--help --no-such-option|0' ;;
    *) return 1 ;;
  esac
}

for prog in "$@"; do
  name="$(basename "$prog")"
  own="$(program_cases "$name")" || { fail "$name: no cases of its own in $0: add them"; continue; }
  while IFS='|' read -r args want; do
    # The programs that write files write them in their current directory.
    # shellcheck disable=SC2086
    (cd "$work" && "$prog" $args </dev/null >"$work/out" 2>"$work/err")
    rc=$?
    [ "$rc" -eq "$want" ] || fail "$name $args: exit $rc, expected $want"
    if [ "$want" -eq 0 ]; then
      grep -q "usage: $name" "$work/out" || fail "$name $args: no usage on stdout: $(cat "$work/out")"
      [ ! -s "$work/err" ] || fail "$name $args: printed on stderr: $(cat "$work/err")"
    else
      [ -s "$work/err" ] || fail "$name $args: no reason on stderr"
      [ ! -s "$work/out" ] || fail "$name $args: printed on stdout: $(cat "$work/out")"
      if [ "$args" = "--no-such-option" ]; then
        grep -q 'usage: ' "$work/err" || fail "$name $args: no usage on stderr: $(cat "$work/err")"
        grep -q 'no-such-option' "$work/err" || fail "$name $args: stderr does not name the option"
      fi
    fi
  done <<<"$common_cases
$own"
done
[ -z "$(ls -A "$work" | grep -v -x -e out -e err)" ] || fail "files written: $(ls -A "$work")"
if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "help, unknown options and short command lines of $# programs: all checks passed"
