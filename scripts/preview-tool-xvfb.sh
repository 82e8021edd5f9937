#!/usr/bin/env bash
# Drives the preview's tool window in a virtual X server with real input events, as a
# user would, and keeps a screenshot of each step.
# Usage: scripts/preview-tool-xvfb.sh PROGRAM FIRST.png SECOND.png OUTDIR
#   1. PROGRAM FIRST.png: the tool window opens the picture given as argument;
#   2. File > Open (Ctrl+O) and SECOND.png typed into the dialog;
#   3. pane A: resampler kernel, kernel lanczos, by the keyboard on its combo boxes;
#   4. pane B: resampler nearest, so that the difference pane compares the two;
#   5. View: actual size (Ctrl+1), then zoom in three times (Ctrl+=) to 8x;
#   6. File > Save result A (Ctrl+S) as OUTDIR/saved.png, typed into the dialog.
# OUTDIR gets step-N-NAME.png screenshots, titles.txt (the window's title after each step)
# and wm-class.txt (the window's WM_CLASS as xprop prints it).
set -euo pipefail
if (($# != 4)); then
  echo "usage: $0 PROGRAM FIRST.png SECOND.png OUTDIR" >&2
  exit 2
fi
program=$(realpath "$1")
first=$(realpath "$2")
second=$(realpath "$3")
out=$(realpath -m "$4")
for tool in Xvfb xdotool import xprop; do
  command -v "$tool" >/dev/null || { echo "preview-tool-xvfb: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 3; }
done
mkdir -p "$out"
: >"$out/titles.txt"

source "$(dirname "$0")/xvfb-session.sh"

# xdotool converts window names by the locale's character set: UTF-8, whatever the
# program's own locale is, for the titles with their dash.
xdotool() { env LC_ALL=C.UTF-8 xdotool "$@"; }

# Settings of the run's own, not the user's.
XDG_CONFIG_HOME=$work/config "$program" "$first" >"$work/program.log" 2>&1 </dev/null &
program_pid=$!

fail() {
  echo "preview-tool-xvfb: $*" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  cat "$work/program.log" >&2
  exit 1
}

# Waits until a visible window's name matches the pattern (at most 20 s); prints its id. A
# search stops with BadWindow when a window it looks at closes meanwhile (a dialog going
# away), so each search is one try of many.
wait_window() {
  local deadline=$((SECONDS + 20)) id
  while ((SECONDS < deadline)); do
    id=$(env LC_ALL=C.UTF-8 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

window=$(wait_window '^Pix32 Preview') || true
[[ -n $window ]] || fail "the tool window did not appear"
# The window has settled once two screenshots half a second apart agree (at most ~10 s).
settle() {
  import -window "$window" "rgb:$work/previous.rgb"
  for _ in $(seq 20); do
    sleep 0.5
    import -window "$window" "rgb:$work/current.rgb"
    cmp -s "$work/current.rgb" "$work/previous.rgb" && return
    mv "$work/current.rgb" "$work/previous.rgb"
  done
}
shot() {
  settle
  import -window "$window" "$out/step-$1.png"
  xdotool getwindowname "$window" >>"$out/titles.txt"
}
# Keys go through the server's input (XTEST) to the focused window: events sent to a window
# directly lose their release once a modal dialog opens, and the key then repeats.
key() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key "$@"
}
# Opens a combo box's list with a click, closes it, and types the start of an item: the
# closed box chooses the first item that starts so, as a user's typing does.
choose() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.4
  xdotool key Escape
  sleep 0.2
  xdotool type --delay 60 "$3"
  sleep 0.3
}
# A file dialog: its name box has the focus; the path typed, Enter accepts.
answer_dialog() {
  dialog=$(wait_window "$1") || true
  [[ -n $dialog ]] || fail "the dialog '$1' did not appear"
  sleep 0.5
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  xdotool key Return
}

shot 1-argument
# The window's class, as the desktop matches it with its entry's StartupWMClass.
xprop -id "$window" WM_CLASS >"$out/wm-class.txt"
key ctrl+o
answer_dialog '^Open picture$' "$second"
# The dash of the title may reach WM_NAME, which search reads, as another character under a
# locale the machine lacks; titles.txt has the title as the window gives it.
wait_window "^Pix32 Preview .+ $(basename "$second")\$" >/dev/null || fail "the second picture did not open"
shot 2-dialog
# The settings of pane A begin under the first row of the window's settings: its resampler
# box at x 4 .. 94, its kernel box at x 98 .. 198 (row_y is the middle of that row).
row_y=${PIX32_TOOL_ROW_Y:-66}
choose 40 "$row_y" k
choose 140 "$row_y" la
shot 3-kernel
pane_b=$(( $(xdotool getwindowgeometry --shell "$window" | sed -n 's/^WIDTH=//p') / 3 + 40 ))
choose "$pane_b" "$row_y" n
shot 4-compare
key ctrl+1
for _ in 1 2 3; do key ctrl+equal; done
shot 5-zoom-8x
key ctrl+s
answer_dialog '^Save result A$' "$out/saved.png"
for _ in $(seq 50); do
  [[ -s $out/saved.png ]] && break
  sleep 0.2
done
[[ -s $out/saved.png ]] || fail "nothing was saved"
shot 6-saved
echo "$out"
