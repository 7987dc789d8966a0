#!/usr/bin/env bash
# Builds resforge and fwmerge, then runs resforge on the sample in examples/
# and fwmerge on its output. Everything generated goes under build/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tools/deps.sh

bld=build/release
out=build/examples/out
model=build/examples/model
cmake -S . -B "$bld" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$bld" -j "$(nproc 2>/dev/null || echo 2)" --target resforge fwmerge

# The model set: generated in full when the generator is here; until then
# two empty files that open, which is all the front door checks.
rm -rf "$model" "$out"
mkdir -p "$model" "$out"
if [ -f tools/genmodel.py ]; then
  python3 tools/genmodel.py --full "$model"
else
  : >"$model/MODELS.final"
  : >"$model/TREE.final"
fi

# The stage at which today's resforge stops on this sample, or "" once a
# build runs end to end and must exit 0.
expected_stop="Build Grammars Failed!"

set +e
(cd examples && "$root/$bld/resforge/resforge" -InputDir "$root/$model" -OutputDir "$root/$out" \
   -Configuration config.txt -Dictionary dict.txt -KernelParamConfig kp.txt </dev/null) >"$out/resforge.log"
rc=$?
set -e
# The console speaks GBK; show it in UTF-8.
iconv -f GBK -t UTF-8 "$out/resforge.log" || cat "$out/resforge.log"
echo
if [ -z "$expected_stop" ]; then
  [ "$rc" -eq 0 ] || { echo "resforge failed (exit $rc)"; exit 1; }
  echo "resforge built $out/vqResource.vrf"
else
  if [ "$rc" -ne 1 ] || ! grep -qF "$expected_stop" "$out/resforge.log"; then
    echo "resforge did not stop where expected (\"$expected_stop\"), exit $rc"
    exit 1
  fi
  echo "resforge read every input and stopped, as expected today, at: $expected_stop"
  echo "(the later stages of the build are not in this program yet)"
fi

# Pack the resource file into the sample firmware (examples/fwmerge/Ulmora.ini).
examples/fwmerge/run_fwmerge.sh "$root/$bld"
