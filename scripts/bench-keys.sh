#!/usr/bin/env bash
# A held rotation key on the 1M-triangle torus at 1024 x 768, fast mode off: 60 redraws from a key
# script, headless and in a window on a virtual display (xvfb-run), against the same run with no
# redraw; prints the time a frame takes and what the key buffer's 15 keys then cost after the key
# is let go. Usage: scripts/bench-keys.sh [BUILD]   (default build; needs xvfb-run for the window)
set -euo pipefail
cd "$(dirname "$0")/.."
zox="$(pwd)/${1:-build}/zox"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/TORUS.RAW" <<'PY'
import runpy, sys
runpy.run_path("scripts/compare-open.py")["write_torus"](sys.argv[1], 1000000)
PY
keys="F9 F10 $(for _ in $(seq 60); do printf '7 '; done)ESC"
base="F9 F10 ESC"
run() {   # median of 5 wall-clock seconds of: zox with keys $1, the rest of the arguments before zox
  local k=$1; shift
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s.%N)
    ZOX_KEYS="$k" "$@" "$zox" "$work/TORUS.RAW" -G 3 >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk "BEGIN { print $t1 - $t0 }"
  done | sort -n | sed -n 3p
}
report() {
  local name=$1 with=$2 without=$3
  local frame
  frame=$(awk "BEGIN { print ($with - $without) * 1000 / 60 }")
  printf '%-9s %6.1f ms a frame, 15 buffered keys %5.0f ms\n' "$name" "$frame" "$(awk "BEGIN { print $frame * 15 }")"
}
report headless "$(run "$keys" env ZOX_DISPLAY=headless)" "$(run "$base" env ZOX_DISPLAY=headless)"
if command -v xvfb-run >/dev/null; then
  xvfb=(xvfb-run -a -s '-screen 0 1280x1024x24' env ZOX_DISPLAY=)
  report window "$(run "$keys" "${xvfb[@]}")" "$(run "$base" "${xvfb[@]}")"
fi
