#!/usr/bin/env bash
# Sets everything up and runs the test suites: installs the packages, builds the default
# preset and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
