#!/usr/bin/env bash
# Draws the README's gallery with pix32-resize: the sample "virus detected.bmp" as a PNG and
# enlarged three times with the linear, nearest and Lanczos resamplers.
# Usage: scripts/gallery.sh [DIR]
#   DIR defaults to build/gallery. Give docs/gallery to refresh the README's pictures: a
#   picture whose pixels did not change is left as it is (an encoder's other bytes are no
#   change), so only a real change shows in the tree. The sample is drawn in a temporary
#   folder.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/gallery}
scripts/install-deps.sh
cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j "$(nproc)" --target pix32-resize gen-samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/default/tools/gen-samples/gen-samples "$work" >/dev/null
tool=build/default/tools/pix32-resize/pix32-resize
mkdir -p "$out"

draw() {  # NAME OPTION...
  local name=$1 differing
  shift
  "$tool" "$work/virus detected.bmp" "$work/$name.png" "$@"
  if [[ -f $out/$name.png ]]; then
    differing=$(compare -metric AE "$out/$name.png" "$work/$name.png" null: 2>&1 || true)
    [[ $differing == 0 ]] && return
  fi
  mv "$work/$name.png" "$out/$name.png"
}
draw input --size 100%
draw linear --size 300%
draw nearest --size 300% --resampler nearest
draw lanczos --size 300% --kernel lanczos
echo "gallery: $out"
ls "$out"
