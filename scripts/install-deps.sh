#!/usr/bin/env bash
# Installs the Debian packages ZOX needs to build and test; uses sudo when not root.
# With the argument "fuzz" also the compiler and runtime of the fuzz targets (clang, libFuzzer).
set -euo pipefail
pkgs=(cmake g++ make pkg-config libsdl2-dev libpng-dev hershey-fonts-data libgtest-dev libbenchmark-dev python3 xvfb xauth
      assimp-utils povray python3-ezdxf    # these three read zoxconv's outputs back in the tests
      strace util-linux                    # the safe write's calls and a file-size limit in the tests
      desktop-file-utils shared-mime-info libglib2.0-bin groff-base)   # and these the installed desktop files
if [ "${1:-}" = fuzz ]; then pkgs+=(clang libclang-rt-dev); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# sudo drops the caller's environment: the variable goes in through env, past it.
as_root=(env DEBIAN_FRONTEND=noninteractive)
[ "$(id -u)" -eq 0 ] || as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq "${missing[@]}"
