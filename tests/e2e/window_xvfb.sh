#!/usr/bin/env bash
# The game in a real X11 window (Xvfb, software rendering), driven with
# xdotool clicks like a player: menu, play, level 1, a few shots, pause,
# music off, back, pause, home. Then the window: resized (the picture keeps
# its proportions, dark bars around it), F11 fullscreen and back, checked in
# the trace and in captures of the window. Checks the saved store and the
# remembered window size.
# Usage: window_xvfb.sh BIN_DIR OUT_DIR
set -uo pipefail
bin="$1"
out="$2"
rm -rf "$out" && mkdir -p "$out"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

trace="$out/trace.jsonl"
fail() {
  echo "FAIL: $*"
  echo "--- last trace lines:"; tail -n 15 "$trace" 2>/dev/null
  echo "--- log:"; tail -n 20 "$out/log.txt" 2>/dev/null
  exit 1
}

# A display of our own.
. "$(dirname "$0")/xvfb.sh"
start_xvfb "$out/xvfb.log" 1600x900x24 || { cat "$out/xvfb.log"; fail "Xvfb did not start"; }
xvfb=$xvfb_pid
# A window manager, where there is one, for fullscreen and resizing.
wm=""
if command -v openbox >/dev/null; then
  openbox >"$out/openbox.log" 2>&1 &
  wm=$!
  # Until the window manager has taken the screen (it names itself on the root window).
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
fi

SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
  "$bin/marble-vortex" --no-ads --seed 1 --difficulty normal --store "$out/store" --trace "$trace" --log "$out/log.txt" \
  --screen 1136x640 --screenshot 240:"$out/menu.png" >"$out/stdout.txt" 2>&1 &
game=$!
cleanup() {
  kill $game 2>/dev/null; wait $game 2>/dev/null
  [[ -n "$wm" ]] && kill $wm 2>/dev/null
  kill $xvfb 2>/dev/null
}
trap cleanup EXIT

# Waits until the trace holds a line matching the pattern (up to N seconds).
wait_for() {
  local pattern="$1" seconds="${2:-60}"
  for _ in $(seq 1 $((seconds * 10))); do
    grep -q -- "$pattern" "$trace" 2>/dev/null && return 0
    kill -0 $game 2>/dev/null || fail "the game exited while waiting for $pattern"
    sleep 0.1
  done
  fail "no trace line matching $pattern"
}
count() { grep -c -- "$1" "$trace" 2>/dev/null || true; }
# Waits until the trace holds at least N lines matching the pattern.
wait_count() {
  local pattern="$1" n="$2"
  for _ in $(seq 1 300); do
    [[ $(count "$pattern") -ge $n ]] && return 0
    kill -0 $game 2>/dev/null || fail "the game exited while waiting for $pattern"
    sleep 0.1
  done
  fail "fewer than $n trace lines matching $pattern"
}

window=$(timeout 60 xdotool search --sync --name "Marble Vortex" | head -n 1) || fail "no window"
# A click in game-area units: the window is the 1136x640 screen, so they are pixels.
click() {
  xdotool mousemove --window "$window" "$1" "$2" sleep 0.05 mousedown 1 sleep 0.08 mouseup 1
  # Only the shots wait between clicks (the shooter's recoil); every other
  # click is followed by a wait for what it does.
  [[ -n "${3:-}" ]] && sleep "$3"
  true
}
shot_screen() { command -v import >/dev/null && import -window root "$out/$1.png" 2>/dev/null; true; }

wait_for '"event":"screen","name":"menu","visible":true'
shot_screen menu-x11
click 568 258                                   # play
wait_for '"name":"stageSelector","visible":true'
shot_screen stage-selector
click 290 240                                   # level 1
wait_for '"event":"level"'
wait_for '"event":"rollInEnded"' 90
for p in "568 90" "300 330" "840 520" "568 560"; do
  click $p 0.6                                  # aim and fire
done
wait_for '"event":"shot"'
shot_screen play
click 1094 42                                   # pause button
wait_for '"event":"window","mode":"paused"'
shot_screen paused
click 428 437                                   # music off
wait_for '"bgmIsOn":false'
click 428 312                                   # back to the level
wait_for '"event":"resume"'
click 1094 42                                   # pause again
wait_count '"event":"window","mode":"paused"' 2
click 708 437                                   # home
wait_count '"event":"screen","name":"menu","visible":true' 2
shot_screen home

# The window. A capture of it must be the window's size, the picture one
# scale for both axes (16:9 in a 900x700 window: dark bars above and below).
# The picture is presented just after the step that reports the change, so a
# capture is taken again until it shows it (up to 15 s): a busy machine
# presents late. Without xwd there is no capture to check.
check_capture() {  # NAME WIDTH HEIGHT BAR(top|none)
  command -v xwd >/dev/null || return 0
  local check="$(dirname "$0")/xwd_check.py"
  for _ in $(seq 1 75); do
    xwd -silent -id "$window" >"$out/$1.xwd" 2>/dev/null &&
      python3 "$check" "$out/$1.xwd" "$2" "$3" "$4" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  [[ -s "$out/$1.xwd" ]] || return 0  # the window could not be captured
  python3 "$check" "$out/$1.xwd" "$2" "$3" "$4" || fail "capture $1 is wrong"
}
xdotool windowsize "$window" 900 700
wait_for '"event":"display","width":900,"height":700,"gameWidth":1136,"gameHeight":640,"scaleX":0.79225352112676[0-9]*,"scaleY":0.79225352112676[0-9]*,"offsetX":0,"offsetY":96'
check_capture resized 900 700 top
# Clicks map through the same scale: the menu's play button (568, 258) is now
# at (450, 300); Escape on the stage selector goes back to the menu.
click 450 300
wait_count '"name":"stageSelector","visible":true' 2
xdotool key --window "$window" Escape
wait_count '"name":"stageSelector","visible":false' 3
if [[ -n "$wm" ]]; then
  xdotool key --window "$window" F11
  wait_for '"fullscreen":true'
  check_capture fullscreen 1600 900 none
  xdotool key --window "$window" alt+Return
  # Back in the window it had before.
  wait_count '"event":"display","width":900,"height":700,' 2
fi

kill -TERM $game 2>/dev/null
for _ in $(seq 1 50); do kill -0 $game 2>/dev/null || break; sleep 0.1; done

store=$(ls "$out"/store/*.store 2>/dev/null | head -n 1)
[[ -n "$store" ]] || fail "no store file written"
grep -q "bgmIsOn" "$store" || fail "the store lacks bgmIsOn"
grep "bgmIsOn" "$store" | grep -qi "false\|\b0\b" || fail "bgmIsOn is not false in the store"
settings="$out/store/settings.cfg"
grep -q "window.width=900" "$settings" && grep -q "window.height=700" "$settings" ||
  fail "the window size was not remembered: $(cat "$settings" 2>/dev/null)"
# The next run opens the window at the size it had.
SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
  "$bin/marble-vortex" --no-ads --seed 1 --store "$out/store" --trace "$out/trace2.jsonl" --frames 60 \
  >"$out/stdout2.txt" 2>&1 || fail "the second run failed"
grep -q '"event":"display","width":900,"height":700,' "$out/trace2.jsonl" ||
  fail "the second run did not open at 900x700: $(grep display "$out/trace2.jsonl")"
echo "shots: $(count '"event":"shot"'), pauses: $(count '"mode":"paused"')"
echo "PASS"
