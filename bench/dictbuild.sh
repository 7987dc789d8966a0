#!/usr/bin/env bash
# Times a dictionary build of 1,000 commands in 10 command-word files on the
# full generated model, and reports its peak memory.
#   bench/dictbuild.sh BUILD_DIR [RUNS]
# BUILD_DIR holds the built resforge (e.g. build/release). Inputs are made
# under BUILD_DIR/bench/dictbuild; they are synthetic Chinese and English
# commands made of the full model's phones.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [RUNS]" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
runs="${2:-5}"
work="$build/bench/dictbuild"
rm -rf "$work"
mkdir -p "$work"
python3 "$root/tools/genmodel.py" --full "$work/model"
python3 - "$work" <<'PY'
import sys, random
work = sys.argv[1]
rnd = random.Random(1)
initials = "b p m f d t n l g k h j q x zh ch sh r z c s".split()
finals = "a ai an ang ao e ei en eng i ia ian iang iao ie in ing iong iou o ong ou u ua uai uan uang uei uen uo v van ve".split()
english = "aa ae ah ao aw ay b ch d dh eh er ey f g hh ih iy jh k l m n ng ow oy p r s sh t th uh uw v w y z".split()
# 400 dictionary words: Chinese syllable pairs and English words.
words = []
for i in range(400):
    if i % 2 == 0:
        phones = []
        for _ in range(2):
            phones += ["Cn_" + rnd.choice(initials), "Cn_" + rnd.choice(finals)]
    else:
        phones = ["En_" + rnd.choice(english) for _ in range(rnd.randint(3, 6))]
    words.append(("w%03d" % i, phones))
with open(work + "/dict.txt", "wb") as f:
    f.write(b"\xff\xfe")
    for w, phones in words:
        f.write(("%s %s\r\n" % (w, " ".join(phones))).encode("utf-16-le"))
with open(work + "/config.txt", "w", newline="") as cfg:
    for g in range(10):
        name = "cmd%02d.txt" % g
        cfg.write("-file %s -ID %d\r\n" % (name, g))
        with open(work + "/" + name, "w", newline="") as f:
            for c in range(100):
                f.write(" ".join(rnd.choice(words)[0] for _ in range(rnd.randint(2, 4))) + "\r\n")
PY
cd "$work"
args=(-InputDir model -OutputDir out -Configuration config.txt -Dictionary dict.txt)
"$build/resforge/resforge" "${args[@]}" </dev/null >first.log || { iconv -f GBK -t UTF-8 first.log; exit 1; }
# RUNS timed builds with GNU time (Debian package "time"); the medians of
# the wall times and of the peak memory.
[ -x /usr/bin/time ] || { apt-get update >/dev/null && apt-get install -y time >/dev/null; }
walls=() peaks=()
for _ in $(seq 1 "$runs"); do
  /usr/bin/time -o time.txt -f "%e %M" "$build/resforge/resforge" "${args[@]}" </dev/null >/dev/null
  read -r wall peak <time.txt
  walls+=("$wall")
  peaks+=("$peak")
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
echo "dictionary build: median wall $(median "${walls[@]}") s, median peak $(median "${peaks[@]}") KiB over $runs runs"
