#!/usr/bin/env bash
# Makes the pictures in docs/ anew, each by the one command that the README shows beside it.
# Owns the list of those commands; leans on the built binaries (build/ unless --bin says).
#   scripts/docpictures.sh                write docs/*.png from build/
#   scripts/docpictures.sh --bin DIR --out DIR   write them to another folder (the test compares)
#   scripts/docpictures.sh --list         print the commands
set -euo pipefail

# Run from the project root; each writes docs/NAME.png and ends with the exit code of CODES
# beside it (the contact sheet holds a faulty input on purpose, so zoxconv ends with 1).
COMMANDS=(
  "ZOX_DISPLAY=headless ZOX_KEYS='snap:docs/viewer.png ESC' build/zox samples/SPHERE.OBT -M 1 -4 -G 1"
  "ZOX_DISPLAY=headless ZOX_KEYS='TAB 5 6 snap:docs/browser.png ESC' build/zox \"samples/*\""
  "build/zoxconv -q --force -f sheet -o docs/samples-sheet.png samples samples/bad/BADLINE.RAW"
)
CODES=(0 0 1)

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build
out=$root/docs
while [ $# -gt 0 ]; do
  case $1 in
    --list) printf '%s\n' "${COMMANDS[@]}"; exit 0 ;;
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --out) mkdir -p "$2"; out=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: $0 [--list] [--bin DIR] [--out DIR]" >&2; exit 2 ;;
  esac
done

# The commands run word for word in a scratch root whose build/, samples/ and docs/ stand for
# the chosen ones, so that another binary or folder changes nothing in what is run.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$bin" "$scratch/build"
ln -s "$root/samples" "$scratch/samples"
ln -s "$out" "$scratch/docs"
for i in "${!COMMANDS[@]}"; do
  c=${COMMANDS[$i]}
  rc=0
  (cd "$scratch" && eval "$c" >/dev/null) || rc=$?
  if [ "$rc" -ne "${CODES[$i]}" ]; then
    echo "failed (exit code $rc): $c" >&2
    exit 1
  fi
done
