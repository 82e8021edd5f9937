#!/usr/bin/env bash
# The preview program's memory around presses of Button1 with a large texture: started in a
# virtual X server in a folder holding the samples and a TEXTURE x TEXTURE
# "backTexture_02.bmp" (32-bit, made by pix32-resize), pressed PRESSES times. Prints the
# resident size at idle before the first press, then for each press its peak and the
# resident size once the program is idle again (its CPU time has stopped growing).
# Usage: scripts/program-memory.sh [PROGRAM] [TEXTURE] [PRESSES]
#   defaults: build/default/app/pix32-preview, 16384, 3
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/default/app/pix32-preview}")
side=${2:-16384}
presses=${3:-3}
tool=$root/build/default/tools/pix32-resize/pix32-resize
gen=$root/build/default/tools/gen-samples/gen-samples
for t in Xvfb xdotool; do
  command -v "$t" >/dev/null || { echo "program-memory: $t is missing (scripts/install-deps.sh installs it)" >&2; exit 3; }
done

source "$root/scripts/xvfb-session.sh"

"$gen" "$work/samples" >/dev/null
"$tool" --size "${side}x${side}" "$work/samples/backTexture_02.bmp" "$work/big.bmp"
mv "$work/big.bmp" "$work/samples/backTexture_02.bmp"

(cd "$work/samples" && exec "$program") >"$work/program.log" 2>&1 </dev/null &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1) || true
[[ -n $window ]] || { echo "program-memory: the window did not appear" >&2; cat "$work/program.log" >&2; exit 1; }

mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$program_pid/status"; }
cpu() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }
# Idle: the CPU time has not grown for a second.
settle() {
  local before after
  before=$(cpu)
  while sleep 1; after=$(cpu); [[ $after != "$before" ]]; do before=$after; done
}
settle
echo "idle before the first press: $(mib "$(field VmRSS)")"
for press in $(seq "$presses"); do
  echo 5 >"/proc/$program_pid/clear_refs"  # the peak counts from here
  start=$(date +%s.%N)
  xdotool mousemove --window "$window" 43 16 click 1
  sleep 0.5
  settle
  end=$(date +%s.%N)
  echo "press $press: peak $(mib "$(field VmHWM)"), idle after $(mib "$(field VmRSS)"), $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a - 1 }') s until idle"
done
