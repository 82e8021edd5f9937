#!/usr/bin/env bash
# Sets everything up and runs the test suites: installs the packages, builds a preset
# (default: "default"; also "portable-only", "asan-ubsan" and "aarch64", which brings the
# cross toolchain and qemu-user) and runs its tests through CTest.
# Usage: scripts/test.sh [PRESET...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
presets=("$@")
((${#presets[@]})) || presets=(default)
deps=()
[[ " ${presets[*]} " == *" aarch64 "* ]] && deps=(--with-arm64)
scripts/install-deps.sh "${deps[@]}"
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" -G Ninja >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
