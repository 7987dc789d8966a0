#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (into build/fuzz) and runs
# them: tools/fuzz.sh [TARGET|all] [SECONDS]. TARGET is a target's name with
# or without its "_fuzz" suffix; SECONDS (default 60) is each target's run.
# Each target starts from its corpus in build/fuzz/corpus/<target>, seeded
# from fuzz/seeds/<target>/ and the files that fuzz/seeds/<target>.list
# names (globs from the repository's root). Targets run one after another.
# Any finding (crash, leak, timeout, memory limit) fails the script; the
# input is kept in build/fuzz/artifacts/<target>/. FUZZ_JOBS sets the build's
# parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
want="${1:-all}"
seconds="${2:-60}"
want="${want%_fuzz}"

tools/deps.sh clang-16 libclang-rt-16-dev

dir="$PWD/build/fuzz"  # absolute: targets with a scratch directory change into it
jobs="${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# Runs of this script at the same time (one target each, say) share the
# build directory: one configures and builds while the others wait.
mkdir -p "$dir"
exec 9>"$dir/.build.lock"
flock 9
cmake -S . -B "$dir" -DFUZZ=ON -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
targets=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  if [ "$want" = all ] || [ "$want" = "${name%_fuzz}" ]; then targets+=("$name"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no target named $want in fuzz/" >&2
  exit 2
fi
# The fuzz build, like the others, compiles without a warning: one that
# shows (a file compiled anew) fails the run, as a finding does.
cmake --build "$dir" -j "$jobs" --target "${targets[@]}" 2>&1 | tee "$dir/build.log"
flock -u 9
if grep -q 'warning:' "$dir/build.log"; then
  echo "fuzz.sh: the fuzz build warns (see $dir/build.log):" >&2
  grep 'warning:' "$dir/build.log" >&2
  exit 1
fi

failed=()
summary=""
for name in "${targets[@]}"; do
  short="${name%_fuzz}"
  corpus="$dir/corpus/$name"
  artifacts="$dir/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "fuzz/seeds/$short" ]; then cp -f fuzz/seeds/"$short"/* "$corpus"/ 2>/dev/null || true; fi
  if [ -f "fuzz/seeds/$short.list" ]; then
    while read -r pattern; do
      [ -z "$pattern" ] || [ "${pattern#\#}" != "$pattern" ] && continue
      for f in $pattern; do
        [ -f "$f" ] && cp -f "$f" "$corpus/seed-$(echo "$f" | tr '/' '_')"
      done
    done < "fuzz/seeds/$short.list"
  fi
  log="$dir/$name.log"
  echo "== $name: ${seconds}s"
  # stdout is closed (-close_fd_mask=1): the readers' own messages would
  # drown the fuzzer's; its reports go to stderr.
  if "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -close_fd_mask=1 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    summary+=$(printf '%-28s %12s executions\n' "$name" "${runs:-?}")$'\n'
  else
    failed+=("$name")
    summary+=$(printf '%-28s FAILED (see %s)\n' "$name" "$log")$'\n'
    tail -n 40 "$log" >&2
  fi
done
printf '%s' "$summary"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]}" >&2
  exit 1
fi
