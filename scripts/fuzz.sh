#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (AddressSanitizer and UndefinedBehaviorSanitizer,
# LeakSanitizer included) in build/fuzz and runs one target for a given time.
# Usage: scripts/fuzz.sh TARGET SECONDS [JOBS]
#   TARGET   a fuzz/<TARGET>_fuzz.cpp file: BmpDecode, BmpStream, LoadBitmap, PngDecode,
#            JpegDecode, WebpDecode, StreamPicture, GeometryParse, TransferStretched or ResizeRoad
#   SECONDS  total run time
#   JOBS     parallel fuzzing processes (default 1; libFuzzer's -fork mode when above 1)
# New inputs go to build/fuzz/corpus/TARGET, crashes to build/fuzz/artifacts/TARGET/; replay
# one with build/default/fuzz/TARGET_replay FILE. Extra libFuzzer flags: PIX32_FUZZ_FLAGS.
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# < 2)); then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
target=$1 seconds=$2 jobs=${3:-1}
scripts/install-deps.sh
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPIX32_FUZZ=ON -DPIX32_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DPIX32_BUILD_TESTS=OFF -DPIX32_BUILD_BENCH=OFF -DPIX32_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j 4 --target "${target}_fuzzer" pix32_fuzz_seeds
"$build/fuzz/pix32_fuzz_seeds" "$build/fuzz/seeds" tests/data/bmpsuite/g tests/data/bmpsuite/q >/dev/null
read -r -a corpus < <(grep "^$target " "$build/fuzz/corpus-dirs.txt" | cut -d' ' -f2-)
((${#corpus[@]})) || { echo "fuzz: no target $target" >&2; exit 2; }
mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
parallel=()
((jobs > 1)) && parallel=(-fork="$jobs")
# The first folder takes the new inputs; the seeds and conformance files are only read.
exec "$build/fuzz/${target}_fuzzer" "$build/corpus/$target" "${corpus[@]}" \
  -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/$target/" "${parallel[@]}" ${PIX32_FUZZ_FLAGS:-}
