#!/usr/bin/env bash
# Builds the libraries shared and static, each configured for one prefix and installed into
# another (as `cmake --install --prefix` and packagers do), checks the shared libraries'
# exports and the installed headers, and builds and runs the programs of examples/ against
# both installs: one through find_package(Pix32), one through pkg-config. The installed
# programs run too, and a parent project's add_subdirectory gets every library target. Nothing runs with a library path from the environment: an install must
# find its own libraries wherever it was put.
# Usage: scripts/test-install.sh [WORK_DIR]   (default: build/install-test; PIX32_JOBS=N
# limits the build jobs, default all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${1:-$root/build/install-test}
jobs=${PIX32_JOBS:-$(nproc)}
fail() { echo "test-install: $*" >&2; exit 1; }
# Runs a command with its output held back, shown only when it fails.
quiet() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  ((status == 0)) || cat "$log" >&2
  rm -f "$log"
  return $status
}
# The library builds are kept between runs (they build incrementally); the installs and
# the examples are made afresh.
rm -rf "$work"/prefix-* "$work"/configured-* "$work"/find-package-* "$work"/pkg-config-* "$work"/run-* \
       "$work"/sub-project
mkdir -p "$work"
unset LD_LIBRARY_PATH

for kind in shared static; do
  echo "== install ($kind)"
  configured=$work/configured-$kind
  prefix=$work/prefix-$kind
  shared=OFF
  [[ $kind == shared ]] && shared=ON
  # The shared build also installs the programs; the static one only the libraries.
  quiet cmake -S . -B "$work/build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
        -DPIX32_BUILD_TESTS=OFF -DPIX32_BUILD_BENCH=OFF -DPIX32_BUILD_FUZZ_REPLAY=OFF \
        -DPIX32_BUILD_TOOLS=$shared -DPIX32_BUILD_GUI=$shared -DCMAKE_INSTALL_PREFIX="$configured"
  quiet cmake --build "$work/build-$kind" -j "$jobs"
  quiet cmake --install "$work/build-$kind" --prefix "$prefix"
  [[ ! -e $configured ]] || fail "the install wrote into the configured prefix $configured"
  if grep -rlF "$configured" "$prefix/lib/pkgconfig" "$prefix/lib/cmake"; then
    fail "the files above name the configured prefix, not the one they are installed in"
  fi

  if [[ $kind == shared ]]; then
    scripts/check-exports.sh "$prefix"/lib/libpix32*.so
    # The programs with their desktop entry, icons and manual page.
    for file in bin/pix32-preview bin/pix32-resize share/applications/org.pix32.Preview.desktop \
                share/man/man1/pix32-resize.1 share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/org.pix32.Preview.png; do
      [[ -f $prefix/$file ]] || fail "$file is not installed"
    done
    desktop-file-validate "$prefix/share/applications/org.pix32.Preview.desktop"
    # The installed programs start on the installed libraries: the tool resizes a picture
    # of the test data into a folder it makes, and the preview program shows its window.
    "$prefix/bin/pix32-resize" --version >/dev/null
    "$prefix/bin/pix32-resize" -q -o "$work/run-resize/thumbs" --size 8x8 tests/data/bmpsuite/g/rgb32.bmp
    [[ -s $work/run-resize/thumbs/rgb32.bmp ]] || fail "the installed pix32-resize wrote no picture"
    quiet "$work/build-$kind/tools/gen-samples/gen-samples" "$work/run-preview"
    quiet scripts/preview-xvfb.sh "$prefix/bin/pix32-preview" "$work/run-preview" "$work/run-preview/shot.png"
    # The Python module, where it was built, loads the installed shared library.
    package=$(find "$prefix/lib" -path '*-packages/pix32/__init__.py' -printf '%h\n' -quit)
    if [[ -n $package ]]; then
      python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$work/build-$kind/CMakeCache.txt")
      PYTHONPATH=$(dirname "$package") "$python" -c \
        'import numpy, pix32; assert pix32.resize(numpy.zeros((4, 4, 4), numpy.uint8), (2, 2)).shape == (2, 2, 4)'
    fi
  fi

  # Every installed header compiles on its own, with nothing but the install's include
  # folder; with C++17 each one's first error is the one line that names the requirement.
  (cd "$prefix/include" && find pix32 -name '*.h' | sort) |
    xargs -P "$jobs" -I HEADER sh -c '
      echo "#include <HEADER>" | c++ -std=c++20 -fsyntax-only -I"$1" -x c++ - ||
        { echo "test-install: HEADER does not compile on its own" >&2; exit 255; }
      first=$(echo "#include <HEADER>" | c++ -std=c++17 -fsyntax-only -I"$1" -x c++ - 2>&1 | grep -m1 "error") || true
      case $first in
        *"Pix32 needs a C++20 compiler"*) ;;
        *) echo "test-install: with C++17, HEADER first gives: $first" >&2; exit 255 ;;
      esac' sh "$prefix/include"

  quiet cmake -S examples/find-package -B "$work/find-package-$kind" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
  quiet cmake --build "$work/find-package-$kind"
  "$work/find-package-$kind/resize-example"

  mkdir -p "$work/pkg-config-$kind"
  quiet env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$work/pkg-config-$kind" \
    -f "$root/examples/pkg-config/Makefile" VPATH="$root/examples/pkg-config"
  "$work/pkg-config-$kind/nearest-example"
done

# As a sub-project the libraries keep their package names, the window layer included.
echo "== sub-project"
mkdir -p "$work/sub-project"
cat >"$work/sub-project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(Pix32SubProject LANGUAGES CXX)
add_subdirectory(${PIX32_SOURCE_DIR} pix32)
foreach(Target Pix32::pix32 Pix32::graphics Pix32::forms)
  if(NOT TARGET ${Target})
    message(FATAL_ERROR "add_subdirectory(pix32) gives no ${Target}")
  endif()
endforeach()
EOF
quiet cmake -S "$work/sub-project" -B "$work/sub-project/build" -G Ninja -DPIX32_SOURCE_DIR="$root"
echo "test-install: both installs, both examples, the installed programs and the sub-project work"
