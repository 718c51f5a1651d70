#!/usr/bin/env bash
# The pictures as a file manager and a user get them, whole process: one 256 x 256 thumbnail of
# typical objects through the installed thumbnailer's command (on the disk and on a tmpfs), a
# contact sheet of 500 objects, one of 2000 with -j 4 against -j 1 (with the cores and the load),
# and the thumbnail of a huge object against zox opening it.
# Usage: scripts/bench-pictures.sh [BUILD [KEEP]]   (default build; needs hyperfine)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build}/zoxconv"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kinds=(SPHERE.OBT TORUS.RAW HOUSE.OBT SCENE.RAW CUBES.OBT)
mkdir "$work/five"
for i in $(seq 0 499); do k=${kinds[$((i % 5))]}; cp "samples/$k" "$work/five/$i$k"; done
# One input is converted in zoxconv's own process. The output is synced before it gets its name:
# on a disk that sync alone may take longer than the rest, so the thumbnails are timed on a tmpfs
# too (/dev/shm, where thumbnail services often have their temporary files), against --version.
shm=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then shm=$(mktemp -d -p /dev/shm); fi
trap 'rm -rf "$work"; [ "$shm" = "$work" ] || rm -rf "$shm"' EXIT
hyperfine -N --warmup 5 --runs 50 \
  "$bin --quiet --force -f png -s 256 -o $work/a.png samples/SPHERE.OBT" \
  "$bin --quiet --force -f png -s 256 -o $work/b.png samples/TORUS.RAW" \
  "$bin --version"
hyperfine -N --warmup 10 --runs 300 \
  "$bin --quiet --force -f png -s 256 -o $shm/a.png samples/SPHERE.OBT" \
  "$bin --quiet --force -f png -s 256 -o $shm/b.png samples/TORUS.RAW" \
  "$bin --version"
# The same ratio with the two runs taking turns, 500 of each: on a machine shared with other work,
# hyperfine's one series after the other measures the load's changes between them as much as them.
python3 - "$bin" "$shm/a.png" <<'PY'
import os, statistics, sys, time
bin, out = sys.argv[1], sys.argv[2]
cmds = [[bin, "--quiet", "--force", "-f", "png", "-s", "256", "-o", out, "samples/SPHERE.OBT"], [bin, "--version"]]
null = os.open(os.devnull, os.O_WRONLY)
times = [[], []]
for turn in range(520):
    for k, cmd in enumerate(cmds):
        t = time.perf_counter()
        pid = os.posix_spawn(cmd[0], cmd, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
        os.waitpid(pid, 0)
        if turn >= 20:
            times[k].append(time.perf_counter() - t)
thumb, version = (statistics.median(t) for t in times)
print(f"taking turns: SPHERE.OBT thumbnail on a tmpfs {thumb * 1e3:.2f} ms, --version {version * 1e3:.2f} ms "
      f"(medians), {thumb / version:.2f} times")
PY
hyperfine -N --warmup 1 --runs 5 "$bin --quiet --force -f sheet -o $work/sheet.png $work/five"
# 2000 objects: -j 4 (the cells drawn by four worker processes) against -j 1 (drawn in the run's
# own process), interleaved; the two sheets are the same bytes.
mkdir "$work/many"
for i in $(seq 0 1999); do k=${kinds[$((i % 5))]}; cp "samples/$k" "$work/many/$i$k"; done
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in 1 2 3; do
  hyperfine -N --warmup 1 --runs 5 \
    "$bin --quiet --force -f sheet -j 1 -o $work/many1.png $work/many" \
    "$bin --quiet --force -f sheet -j 4 -o $work/many4.png $work/many"
done
cmp "$work/many1.png" "$work/many4.png" && echo "-j 1 and -j 4: the same sheet"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

# The thumbnail of a 1M-triangle torus (a sample of its lines read) against zox opening it (every
# line read, first drawing, exit). With KEEP the thumbnail is kept there beside one of 1024 x 1024,
# whose pixels ask for every triangle, to be compared by eye.
python3 - "$work/TORUS.RAW" <<'PY'
import runpy, sys
runpy.run_path("scripts/compare-open.py")["write_torus"](sys.argv[1], 1000000)
PY
zox="$(dirname "$bin")/zox"
hyperfine -N --warmup 2 --runs 10 \
  "$bin --quiet --force -f png -s 256 -o $work/huge-thumb.png $work/TORUS.RAW" \
  "env ZOX_DISPLAY=headless ZOX_KEYS=ESC $zox $work/TORUS.RAW"
if [ -n "${2:-}" ]; then
  mkdir -p "$2"
  cp "$work/huge-thumb.png" "$2/"
  "$bin" --quiet --force -f png -s 1024 -o "$2/huge-full.png" "$work/TORUS.RAW"
fi
