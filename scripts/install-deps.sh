#!/usr/bin/env bash
# Installs the Debian packages ZOX needs to build and test; uses sudo when not root.
# With the argument "fuzz" also the compiler and runtime of the fuzz targets (clang, libFuzzer).
set -euo pipefail
pkgs=(cmake g++ make pkg-config libsdl2-dev libpng-dev libassimp-dev hershey-fonts-data libgtest-dev libbenchmark-dev python3 xvfb xauth
      assimp-utils povray python3-ezdxf    # these three read zoxconv's outputs back in the tests
      python3-meshio                       # and this one too
      parallel                             # runs zoxconv's shards as jobs side by side in a test
      strace util-linux                    # the safe write's calls and a file-size limit in the tests
      desktop-file-utils shared-mime-info libglib2.0-bin groff-base   # and these the installed desktop files,
      tumbler dbus-daemon python3-gi gir1.2-gnomedesktop-3.0)        # their thumbnailer in XFCE's and GNOME's services
# npm for the glTF validator below; a node that brings its own npm is kept.
command -v npm >/dev/null 2>&1 || pkgs+=(nodejs npm)
if [ "${1:-}" = fuzz ]; then pkgs+=(clang libclang-rt-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # sudo drops the caller's environment: the variable goes in through env, past it.
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  [ "$(id -u)" -eq 0 ] || as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
  echo "installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
fi
# The glTF validator, as pinned in tests/tools/package-lock.json, into tests/tools/node_modules.
tools="$(cd "$(dirname "$0")/.." && pwd)/tests/tools"
# A copy of the lock file in node_modules says which lock file they were installed from.
if ! cmp -s "$tools/package-lock.json" "$tools/node_modules/.zox-installed-lock.json"; then
  echo "installing the test tools of tests/tools (npm ci)"
  (cd "$tools" && npm ci --no-audit --no-fund --silent && cp package-lock.json node_modules/.zox-installed-lock.json)
fi
