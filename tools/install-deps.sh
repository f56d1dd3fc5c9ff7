#!/usr/bin/env bash
# Installs the Debian packages that building and testing runqrl need, when any
# is missing. Does nothing when all are present.
set -euo pipefail

packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config libgtest-dev libbenchmark-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-net-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0 zlib1g-dev libpng-dev
  libjpeg-dev libbluetooth-dev fonts-dejavu-core libassimp-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt_get=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
  apt_get=(sudo apt-get)
else
  echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
