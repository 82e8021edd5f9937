#!/usr/bin/env bash
# Sets everything up and runs the main job: installs what is missing, builds everything
# the README documents (the preview program, pix32-resize, the tests and benchmarks), draws
# the sample pictures into samples/ and starts pix32-preview there.
# Without a display the program runs in a virtual X server (Xvfb): Button1 is pressed with
# a real mouse click (xdotool), and a screenshot of the window is saved and its path
# printed (set PIX32_SCREENSHOT to choose the file).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
cmake --preset default -G Ninja >/dev/null
cmake --build --preset default -j "$(nproc)"
echo "run.sh: pix32-resize is $root/build/default/tools/pix32-resize/pix32-resize" >&2
build/default/tools/gen-samples/gen-samples samples >/dev/null
program=$root/build/default/app/pix32-preview
if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  cd samples
  exec "$program"
fi
exec scripts/preview-xvfb.sh "$program" samples "${PIX32_SCREENSHOT:-$root/build/pix32-preview.png}"
