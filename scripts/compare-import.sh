#!/usr/bin/env bash
# Compares zoxconv with `assimp export` on imported files made here: a binary STL and an OBJ of
# 1000000 triangles each into glb and obj (whole process, medians, with the ratio; the target is
# at most 0.50), then a 256 x 256 thumbnail of a 100000-triangle binary STL against the same from
# its RAW (target: at most 2.00). Needs hyperfine and assimp.
# Usage: scripts/compare-import.sh [path/to/zoxconv]   (default build/zoxconv)
set -euo pipefail
ZOXCONV=$(realpath "${1:-build/zoxconv}")
RUNS=${RUNS:-5}
for tool in hyperfine assimp /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
work=$(mktemp -d /tmp/zoxconv-import-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A rippled surface of squares, two triangles each: n triangles as binary STL, OBJ and RAW.
/usr/bin/python3 - <<'PY'
import math, struct
def surface(cols, rows):
    def p(i, j):
        x = i * 0.01 - 5.0; y = j * 0.01 - 4.0
        return (x, y, 0.5 * math.sin(x * 1.3) * math.cos(y * 0.7))
    return [[p(i, j) for i in range(cols + 1)] for j in range(rows + 1)], cols, rows
def tris(g, cols, rows):
    for j in range(rows):
        for i in range(cols):
            a, b, c, d = g[j][i], g[j][i + 1], g[j + 1][i + 1], g[j + 1][i]
            yield a, b, c
            yield a, c, d
def stl(name, g, cols, rows):
    with open(name, "wb") as f:
        f.write(b" " * 80 + struct.pack("<I", 2 * cols * rows))
        for t in tris(g, cols, rows):
            f.write(struct.pack("<12fH", 0, 0, 0, *t[0], *t[1], *t[2], 0))
g, c, r = surface(1000, 500)
stl("BIG.stl", g, c, r)
with open("BIG.obj", "w") as f:
    f.write("o Flaeche\n")
    for row in g:
        for q in row: f.write("v %.6g %.6g %.6g\n" % q)
    w = c + 1
    for j in range(r):
        for i in range(c):
            a, b, cc, d = j * w + i + 1, j * w + i + 2, (j + 1) * w + i + 2, (j + 1) * w + i + 1
            f.write("f %d %d %d\nf %d %d %d\n" % (a, b, cc, a, cc, d))
g, c, r = surface(250, 200)
stl("MID.stl", g, c, r)
with open("MID.RAW", "w") as f:
    for t in tris(g, c, r):
        f.write(" ".join("%.6g %.6g %.6g" % q for q in t) + "\n")
PY

median_ms() {
  /usr/bin/python3 -c "import json,sys; print('%.1f' % (json.load(open(sys.argv[1]))['results'][0]['median']*1000))" "$1"
}
ratio() { /usr/bin/python3 -c "print('%.2f' % ($1 / $2))"; }

echo "1000000 triangles, medians of $RUNS runs each, $(nproc) cores"
printf "%-12s %12s %12s %7s\n" "input->out" "zoxconv ms" "assimp ms" ratio
for in in BIG.stl BIG.obj; do
  for f in glb obj; do
    hyperfine -N -w 1 -r "$RUNS" --export-json z.json "$ZOXCONV -q --force -j 1 $in -o z.$f" >/dev/null 2>&1
    hyperfine -N -w 1 -r "$RUNS" --export-json a.json "assimp export $in a.$f" >/dev/null 2>&1
    zt=$(median_ms z.json); at=$(median_ms a.json)
    printf "%-12s %12s %12s %7s\n" "$in->$f" "$zt" "$at" "$(ratio "$zt" "$at")"
  done
done
echo "target: at most 0.50"

hyperfine -N -w 2 -r $((RUNS * 4)) --export-json s.json "$ZOXCONV -q --force -f png -s 256 -o s.png MID.stl" >/dev/null 2>&1
hyperfine -N -w 2 -r $((RUNS * 4)) --export-json r.json "$ZOXCONV -q --force -f png -s 256 -o r.png MID.RAW" >/dev/null 2>&1
st=$(median_ms s.json); rt=$(median_ms r.json)
echo "256 x 256 thumbnail of 100000 triangles: binary STL $st ms, RAW $rt ms, ratio $(ratio "$st" "$rt") (target: at most 2.00)"
