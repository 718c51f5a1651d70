#!/usr/bin/env bash
# The pictures as a file manager and a user get them, whole process: one 256 x 256 thumbnail of
# typical objects through the installed thumbnailer's command, and a contact sheet of 500 objects.
# Usage: scripts/bench-pictures.sh [BUILD]   (default build; needs hyperfine)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build}/zoxconv"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
kinds=(SPHERE.OBT TORUS.RAW HOUSE.OBT SCENE.RAW CUBES.OBT)
mkdir "$work/five"
for i in $(seq 0 499); do k=${kinds[$((i % 5))]}; cp "samples/$k" "$work/five/$i$k"; done
hyperfine -N --warmup 5 --runs 50 \
  "$bin --quiet --force -f png -s 256 -o $work/a.png samples/SPHERE.OBT" \
  "$bin --quiet --force -f png -s 256 -o $work/b.png samples/TORUS.RAW" \
  "$bin --version"
hyperfine -N --warmup 1 --runs 5 "$bin --quiet --force -f sheet -o $work/sheet.png $work/five"
