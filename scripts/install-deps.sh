#!/usr/bin/env bash
# Installs the Debian packages ZOX needs to build and test; uses sudo when not root.
set -euo pipefail
pkgs=(cmake g++ make pkg-config libsdl2-dev libpng-dev hershey-fonts-data libgtest-dev libbenchmark-dev python3 xvfb xauth)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
