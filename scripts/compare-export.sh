#!/usr/bin/env bash
# Compares zoxconv with `assimp export` on the same generated files: RAWs of 100000 and 1000000
# triangles into obj, stl, ply and glb (whole process: time and peak memory, with the ratios; stl
# and ply against assimp's binary forms), zox's peak memory on the same file beside them, then a
# directory of 1000 small objects with -j 4 against -j 1. First the fixed cost of a run: the peak
# memory of zoxconv --version and of a one-triangle conversion against zox on that triangle. Needs hyperfine, assimp, /usr/bin/time.
# Usage: scripts/compare-export.sh [path/to/zoxconv]   (default build/zoxconv; zox beside it)
#   MANY_ONLY=1: only the directory of small objects (needs only python3)
set -euo pipefail
ZOXCONV=$(realpath "${1:-build/zoxconv}")
ZOX=$(dirname "$ZOXCONV")/zox
RUNS=${RUNS:-10}
RUNS_1M=${RUNS_1M:-5}
MANY_ONLY=${MANY_ONLY:-}
tools="hyperfine assimp /usr/bin/time /usr/bin/python3"
[ -n "$MANY_ONLY" ] && tools=/usr/bin/python3
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
work=$(mktemp -d /tmp/zoxconv-compare-XXXXXX)
shm=""
[ -d /dev/shm ] && shm=$(mktemp -d /dev/shm/zoxconv-compare-XXXXXX)
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
cd "$work"

# Rippled surfaces of 250 x 200 and 1000 x 500 squares, two triangles each, four decimals, two textures.
/usr/bin/python3 - "$MANY_ONLY" <<'PY'
import math, os, sys
def surface(name, w, h, step):
    def p(i, j):
        x = i * step - 5.0; y = j * step - 4.0
        return "%.4f %.4f %.4f" % (x, y, 0.5 * math.sin(x * 1.3) * math.cos(y * 0.7))
    with open(name, "w", newline="\r\n") as f:
        f.write("Flaeche\n")
        for j in range(h):
            for i in range(w):
                a, b, c, d = p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)
                t = "Gras" if (i + j) % 2 else "Erde"
                f.write(f"{a} {b} {c} {t}\n{a} {c} {d} {t}\n")
if not sys.argv[1]:
    surface("BIG.RAW", 250, 200, 0.04)
    surface("HUGE.RAW", 1000, 500, 0.01)
# 1000 small objects: closed boxes of 12 triangles, each in its own place, OBT and RAW alike.
os.mkdir("many")
for n in range(1000):
    x0, y0, s = n % 40 * 100, n // 40 * 100, 20 + n % 30
    pts = [(x0 + dx * s, y0 + dy * s, dz * s) for dx in (0, 1) for dy in (0, 1) for dz in (0, 1)]
    faces = [(0,1,3),(0,3,2),(4,6,7),(4,7,5),(0,4,5),(0,5,1),(2,3,7),(2,7,6),(0,2,6),(0,6,4),(1,5,7),(1,7,3)]
    if n % 2:
        with open("many/B%04d.OBT" % n, "w", newline="\r\n") as f:
            f.write("HM_OBT\n1.000000\n8\n")
            for q in pts: f.write("%d %d %d\n" % q)
            f.write("12\n")
            for k, t in enumerate(faces): f.write("%d %d %d %d\n" % (t + (k % 8,)))
    else:
        with open("many/B%04d.RAW" % n, "w", newline="\r\n") as f:
            for t in faces:
                f.write(" ".join("%.4f %.4f %.4f" % tuple(c / 100 for c in pts[k]) for k in t) + " Box\n")
PY

median_ms() {  # median of a hyperfine run in milliseconds: a load spike on the shared machine or a
  # slow sync of the output moves a mean, not a median
  /usr/bin/python3 -c "import json,sys; print('%.1f' % (json.load(open(sys.argv[1]))['results'][0]['median']*1000))" "$1"
}
peak_kb() {  # peak resident memory of one run, in KB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

ratio() { /usr/bin/python3 -c "print('%.2f' % ($1 / $2))"; }
compare() {  # file, number of runs
  local file=$1 runs=$2 f zt at zm am
  local zoxm
  zoxm=$(ZOX_DISPLAY=headless ZOX_KEYS=ESC peak_kb "$ZOX" "$file")
  echo "$(basename "$file"): $(stat -c %s "$file") bytes, medians of $runs runs each, $(nproc) cores; zox opens it in $zoxm KB"
  printf "%-5s %10s %10s %6s %11s %10s %6s %6s\n" format "zoxconv ms" "assimp ms" ratio "zoxconv KB" "assimp KB" ratio "/ zox"
  for f in obj stl ply glb; do
    local binary=""
    case $f in stl) binary=-fstlb ;; ply) binary=-fplyb ;; esac
    hyperfine -N -w 1 -r "$runs" --export-json z.json "$ZOXCONV -q --force -j 1 $file -o z.$f" >/dev/null 2>&1
    hyperfine -N -w 1 -r "$runs" --export-json a.json "assimp export $file a.$f $binary" >/dev/null 2>&1
    zt=$(median_ms z.json); at=$(median_ms a.json)
    zm=$(peak_kb "$ZOXCONV" -q --force -j 1 "$file" -o z.$f); am=$(peak_kb assimp export "$file" a.$f $binary)
    printf "%-5s %10s %10s %6s %11s %10s %6s %6s\n" "$f" "$zt" "$at" "$(ratio "$zt" "$at")" "$zm" "$am" \
      "$(ratio "$zm" "$am")" "$(ratio "$zm" "$zoxm")"
  done
}
# What every run costs before its object: at 100000 triangles it is a good part of the peak.
median_kb() {  # median peak of seven runs, in KB
  local k
  for k in 1 2 3 4 5 6 7; do peak_kb "$@"; done | sort -n | sed -n 4p
}
if [ -z "$MANY_ONLY" ]; then   # the large files
printf '0 0 0 1 0 0 0 1 0 Gras\r\n' > ONE.RAW
echo "fixed cost, medians of 7 runs: zoxconv --version $(median_kb "$ZOXCONV" --version) KB, one triangle to obj" \
  "$(median_kb "$ZOXCONV" -q --force -j 1 ONE.RAW -o one.obj) KB; zox on it $(ZOX_DISPLAY=headless ZOX_KEYS=ESC median_kb "$ZOX" ONE.RAW) KB"
echo
compare BIG.RAW "$RUNS"
echo
compare HUGE.RAW "$RUNS_1M"
echo "targets: time ratio at most 0.20; memory at most 1.50 times zox's"
fi

# The many small files: on the disk the file system's syncs and its search for free inodes set the
# pace; in memory (/dev/shm) the processors do, which is what -j is about. Each round runs -j 1 and
# -j 4 in turn, so that load from elsewhere falls on both alike: first into a new folder each time,
# as an archive is converted (the target), then replacing the outputs of the round before
# (--force), where ext4 seeks each new inode past the ones the replaced outputs just freed.
many() {  # directory holding many/, what it is
  /usr/bin/python3 - "$ZOXCONV" "$1" "$2" "$(( RUNS < 5 ? RUNS : 5 ))" <<'PY'
import statistics, subprocess, sys, time
zoxconv, d, what, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def run(j, out):
    t = time.perf_counter()
    subprocess.run([zoxconv, "-q", "--force", "-j", str(j), "-o", out, d + "/many"], check=True)
    return (time.perf_counter() - t) * 1000
times = {(k, j): [] for k in ("new", "force") for j in (1, 4)}
for j in (1, 4): run(j, "%s/out%d" % (d, j))   # warm-up, and the outputs to replace
for r in range(n):
    for j in (1, 4): times["new", j].append(run(j, "%s/new%d-%d" % (d, j, r)))
    for j in (1, 4): times["force", j].append(run(j, "%s/out%d" % (d, j)))
print("  %s, medians of %d rounds (lowest to highest):" % (what, n))
for k, label in (("new", "into a new folder (as an archive is converted)"), ("force", "replacing its outputs (--force)")):
    t1, t4 = times[k, 1], times[k, 4]
    m1, m4 = statistics.median(t1), statistics.median(t4)
    print("    %s: -j 1 %.1f ms (%.0f to %.0f), -j 4 %.1f ms (%.0f to %.0f), speed-up %.2f" %
          (label, m1, min(t1), max(t1), m4, min(t4), max(t4), m1 / m4))
PY
  echo "    after it: $(cores_had)"
}
echo
echo "1000 small objects (12 triangles each) to obj; target speed-up 3.00 with 4 cores, into a new folder"
cores_had() {  # the processors this run may use, and what else wants them
  local quota="" max q p
  max="/sys/fs/cgroup$(sed -n 's/^0:://p' /proc/self/cgroup 2>/dev/null)/cpu.max"
  if [ -r "$max" ]; then
    read -r q p < "$max"
    [ "$q" != max ] && quota=", cgroup quota $(/usr/bin/python3 -c "print('%.1f' % ($q / $p))") cores"
  fi
  echo "cores: $(nproc) usable (of $(nproc --all))$quota; load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
echo "  $(cores_had)"
many "$work" "on disk ($(df -T "$work" | awk 'NR==2 {print $2}'))"
if [ -n "$shm" ]; then
  cp -r many "$shm/"
  many "$shm" "in memory (tmpfs)"
fi
