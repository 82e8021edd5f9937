# Sourced by the scripts that run the preview program in a virtual X server. Gives a scratch
# folder $work, starts Xvfb on a free display (screen ${PIX32_PREVIEW_SCREEN:-1024x768}),
# exports DISPLAY and QT_QPA_PLATFORM, and on exit stops only what it and the caller started
# ($xvfb_pid, and $program_pid once the caller sets it) and removes $work.
work=$(mktemp -d)
xvfb_pid= program_pid=
xvfb_session_cleanup() {
  if [[ -n $program_pid ]]; then kill "$program_pid" 2>/dev/null || true; wait "$program_pid" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap xvfb_session_cleanup EXIT

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 "${PIX32_PREVIEW_SCREEN:-1024x768}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "$(basename "$0"): Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
export QT_QPA_PLATFORM=xcb
