#!/usr/bin/env bash
# Builds the libraries shared and static, installs each into a temporary prefix, checks the
# shared libraries' exports and the installed headers, and builds and runs the programs of
# examples/ against both installs: one through find_package(Pix32), one through pkg-config.
# Usage: scripts/test-install.sh [WORK_DIR]   (default: build/install-test; PIX32_JOBS=N
# limits the build jobs, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${1:-$root/build/install-test}
jobs=${PIX32_JOBS:-$(nproc)}
# The library builds are kept between runs (they build incrementally); the installs and
# the examples are made afresh.
rm -rf "$work"/prefix-* "$work"/find-package-* "$work"/pkg-config-*
mkdir -p "$work"

for kind in shared static; do
  echo "== install ($kind)"
  prefix=$work/prefix-$kind
  shared=OFF
  [[ $kind == shared ]] && shared=ON
  # The shared build also installs the programs; the static one only the libraries.
  cmake -S . -B "$work/build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
        -DPIX32_BUILD_TESTS=OFF -DPIX32_BUILD_BENCH=OFF -DPIX32_BUILD_FUZZ_REPLAY=OFF \
        -DPIX32_BUILD_TOOLS=$shared -DPIX32_BUILD_GUI=$shared -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/build-$kind" -j "$jobs" >/dev/null
  cmake --install "$work/build-$kind" >/dev/null

  if [[ $kind == shared ]]; then
    scripts/check-exports.sh "$prefix"/lib/libpix32*.so
    # The programs with their desktop entry, icons and manual page.
    for file in bin/pix32-preview bin/pix32-resize share/applications/org.pix32.Preview.desktop \
                share/man/man1/pix32-resize.1 share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/org.pix32.Preview.png; do
      [[ -f $prefix/$file ]] || { echo "test-install: $file is not installed" >&2; exit 1; }
    done
    desktop-file-validate "$prefix/share/applications/org.pix32.Preview.desktop"
    "$prefix/bin/pix32-resize" --version >/dev/null
  fi

  # Every installed header compiles on its own, with nothing but the install's include folder.
  (cd "$prefix/include" && find pix32 -name '*.h' | sort) |
    xargs -P "$jobs" -I HEADER sh -c 'echo "#include <HEADER>" |
      c++ -std=c++20 -fsyntax-only -I"$1" -x c++ - || { echo "test-install: HEADER does not compile on its own" >&2; exit 255; }' \
      sh "$prefix/include"

  cmake -S examples/find-package -B "$work/find-package-$kind" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/find-package-$kind" >/dev/null
  LD_LIBRARY_PATH="$prefix/lib" "$work/find-package-$kind/resize-example"

  mkdir -p "$work/pkg-config-$kind"
  PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$work/pkg-config-$kind" \
    -f "$root/examples/pkg-config/Makefile" VPATH="$root/examples/pkg-config" >/dev/null
  LD_LIBRARY_PATH="$prefix/lib" "$work/pkg-config-$kind/nearest-example"
done
echo "test-install: both installs and both examples work"
