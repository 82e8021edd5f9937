#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Runs as root, or through sudo.
# Usage: scripts/install-deps.sh [--with-peers]   (--with-peers adds the benchmark's peer libraries)
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev
          libbenchmark-dev qt6-base-dev xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
          clang libclang-rt-14-dev libspng-dev libjpeg62-turbo-dev libwebp-dev libcli11-dev
          python3-pil help2man desktop-file-utils groff-base fonts-vlgothic)
if [[ "${1:-}" == "--with-peers" ]]; then
  packages+=(libopencv-imgproc-dev libpixman-1-dev libvips-tools libvips-dev python3-pil python3-numpy gnuplot-nox)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
