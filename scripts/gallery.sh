#!/usr/bin/env bash
# Draws the README's gallery with pix32-resize: the sample "virus detected.bmp" as a PNG and
# enlarged three times with the linear, nearest and Lanczos resamplers, into docs/gallery/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j "$(nproc)" --target pix32-resize gen-samples
build/default/tools/gen-samples/gen-samples samples >/dev/null
tool=build/default/tools/pix32-resize/pix32-resize
input="samples/virus detected.bmp"
mkdir -p docs/gallery
"$tool" "$input" docs/gallery/input.png --size 100%
"$tool" "$input" docs/gallery/linear.png --size 300%
"$tool" "$input" docs/gallery/nearest.png --size 300% --resampler nearest
"$tool" "$input" docs/gallery/lanczos.png --size 300% --kernel lanczos
ls docs/gallery
