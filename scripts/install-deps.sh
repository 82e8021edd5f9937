#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Runs as root, or through sudo.
# Usage: scripts/install-deps.sh [--with-peers] [--with-arm64]
#   --with-peers  adds the benchmark's peer libraries
#   --with-arm64  adds the aarch64 preset's cross toolchain, emulator and target libraries,
#                 which come from Debian's multiarch: the arm64 architecture is added to dpkg
#                 when it is missing
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev
          libbenchmark-dev qt6-base-dev xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
          clang libclang-rt-14-dev libspng-dev libjpeg62-turbo-dev libwebp-dev libcli11-dev
          python3-pil help2man desktop-file-utils groff-base fonts-vlgothic libsimde-dev
          python3-dev pybind11-dev python3-numpy python3-pytest python3-dask python3-distributed
          python3-opencv liblcms2-dev libgif-dev libtiff-dev zlib1g-dev)
arm64=false
for option in "$@"; do
  case $option in
    --with-peers)
      packages+=(libopencv-imgproc-dev libpixman-1-dev libvips-tools libvips-dev python3-pil python3-numpy gnuplot-nox) ;;
    --with-arm64)
      arm64=true
      # The C++ run-time too: the C libraries above bring only the multiarch C library, and
      # every test program and the emulated pix32-resize load libstdc++ and libgcc_s.
      packages+=(g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user libspng-dev:arm64
                 libjpeg62-turbo-dev:arm64 libwebp-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
                 liblcms2-dev:arm64 libgif-dev:arm64 libtiff-dev:arm64 libstdc++6:arm64 libgcc-s1:arm64) ;;
    *) echo "install-deps: unknown option $option" >&2; exit 2 ;;
  esac
done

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
if $arm64 && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo_cmd[@]}" dpkg --add-architecture arm64
fi
echo "install-deps: installing ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
