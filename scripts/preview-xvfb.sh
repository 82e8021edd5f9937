#!/usr/bin/env bash
# Runs the preview program in a virtual X server, presses Button1 with a real mouse click,
# saves a PNG screenshot of the window and prints its path.
# Usage: scripts/preview-xvfb.sh PROGRAM FOLDER SCREENSHOT.png
#   PROGRAM runs with FOLDER as its current directory on a 1024 x 768 screen
#   (PIX32_PREVIEW_SCREEN=WIDTHxHEIGHT chooses another). With
#   PIX32_PREVIEW_GEOMETRY set to a file name, the window's place and size as the X server
#   reports them at first show (X=, Y=, WIDTH=, HEIGHT= lines) are written there.
set -euo pipefail
if (($# != 3)); then
  echo "usage: $0 PROGRAM FOLDER SCREENSHOT.png" >&2
  exit 2
fi
program=$(realpath "$1")
folder=$2
shot=$(realpath -m "$3")
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "preview-xvfb: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 3; }
done

source "$(dirname "$0")/xvfb-session.sh"

(cd "$folder" && exec "$program") >"$work/program.log" 2>&1 </dev/null &
program_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1) || true
if [[ -z $window ]]; then
  echo "preview-xvfb: the window Form1 did not appear" >&2
  cat "$work/program.log" >&2
  exit 1
fi
sleep 0.5
if [[ -n ${PIX32_PREVIEW_GEOMETRY:-} ]]; then
  xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=' >"$PIX32_PREVIEW_GEOMETRY"
fi
# Button1 sits at (6, 4) in the client area, 75 x 25 pixels: click its middle. Without a
# window manager the window has no frame, so window and client coordinates agree.
xdotool mousemove --window "$window" 43 16 click 1
# The window has settled once two screenshots half a second apart agree (at most ~10 s).
mkdir -p "$(dirname "$shot")"
sleep 0.5
import -window "$window" "rgb:$work/previous.rgb"
for _ in $(seq 20); do
  sleep 0.5
  import -window "$window" "rgb:$work/current.rgb"
  cmp -s "$work/current.rgb" "$work/previous.rgb" && break
  mv "$work/current.rgb" "$work/previous.rgb"
done
import -window "$window" "$shot"
echo "$shot"
