#!/usr/bin/env bash
# Compares zoxconv with `assimp export` on the same generated files: a RAW of 100000 triangles
# into obj, stl, ply and glb (whole process: time and peak memory, with the ratios), then a
# directory of 1000 small objects with -j 4 against -j 1. Needs hyperfine, assimp, /usr/bin/time.
# Usage: scripts/compare-export.sh [path/to/zoxconv]   (default build/zoxconv)
set -euo pipefail
ZOXCONV=$(realpath "${1:-build/zoxconv}")
RUNS=${RUNS:-10}
for tool in hyperfine assimp /usr/bin/time /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
work=$(mktemp -d /tmp/zoxconv-compare-XXXXXX)
shm=""
[ -d /dev/shm ] && shm=$(mktemp -d /dev/shm/zoxconv-compare-XXXXXX)
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
cd "$work"

# A rippled surface of 250 x 200 squares, two triangles each, four decimals, two textures.
/usr/bin/python3 - <<'PY'
import math, os
def p(i, j):
    x = i * 0.04 - 5.0; y = j * 0.04 - 4.0
    return "%.4f %.4f %.4f" % (x, y, 0.5 * math.sin(x * 1.3) * math.cos(y * 0.7))
with open("BIG.RAW", "w", newline="\r\n") as f:
    f.write("Flaeche\n")
    for j in range(200):
        for i in range(250):
            a, b, c, d = p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)
            t = "Gras" if (i + j) % 2 else "Erde"
            f.write(f"{a} {b} {c} {t}\n{a} {c} {d} {t}\n")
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

echo "100000-triangle RAW ($(stat -c %s BIG.RAW) bytes), medians of $RUNS runs each, $(nproc) cores"
printf "%-5s %12s %12s %7s %12s %12s %7s\n" format "zoxconv ms" "assimp ms" ratio "zoxconv KB" "assimp KB" ratio
for f in obj stl ply glb; do
  hyperfine -N -w 2 -r "$RUNS" --export-json z.json "$ZOXCONV -q --force -j 1 BIG.RAW -o z.$f" >/dev/null 2>&1
  hyperfine -N -w 1 -r "$RUNS" --export-json a.json "assimp export BIG.RAW a.$f" >/dev/null 2>&1
  zt=$(median_ms z.json); at=$(median_ms a.json)
  zm=$(peak_kb "$ZOXCONV" -q --force -j 1 BIG.RAW -o z.$f); am=$(peak_kb assimp export BIG.RAW a.$f)
  printf "%-5s %12s %12s %7s %12s %12s %7s\n" "$f" "$zt" "$at" \
    "$(/usr/bin/python3 -c "print('%.2f' % ($zt / $at))")" "$zm" "$am" \
    "$(/usr/bin/python3 -c "print('%.2f' % ($zm / $am))")"
done
echo "targets: time ratio at most 0.20, memory ratio at most 1.00"

# The many small files: on the disk the journal's syncs set the pace; in memory (/dev/shm) the
# processors do, which is what -j is about.
many() {  # directory holding many/
  local d=$1 n=$(( RUNS < 5 ? RUNS : 5 ))
  hyperfine -N -w 1 -r "$n" --export-json "$d/j1.json" "$ZOXCONV -q --force -j 1 -o $d/out1 $d/many" >/dev/null 2>&1
  hyperfine -N -w 1 -r "$n" --export-json "$d/j4.json" "$ZOXCONV -q --force -j 4 -o $d/out4 $d/many" >/dev/null 2>&1
  local t1 t4
  t1=$(median_ms "$d/j1.json"); t4=$(median_ms "$d/j4.json")
  echo "  $2: -j 1 $t1 ms, -j 4 $t4 ms, speed-up $(/usr/bin/python3 -c "print('%.2f' % ($t1 / $t4))")"
  echo "    after it: $(cores_had)"
}
echo
echo "1000 small objects (12 triangles each) to obj; target speed-up 3.00 with 4 cores"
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
