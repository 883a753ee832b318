#!/usr/bin/env bash
# A shell in a real X11 window (Xvfb) whose module cannot load: instead of a
# black window it shows a message window of the system's own that names the
# module and the reason; closing it ends the run with status 1.
# Usage: module_window_xvfb.sh SHELL PLATFORM_LIBRARY MODULE_NAME OUT_DIR
set -uo pipefail
shell="$1"
platform="$2"
module="$3"
out="$4"
rm -rf "$out" && mkdir -p "$out/app"
for tool in Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
cp "$shell" "$platform" "$out/app/"
# A module damaged behind intact headers would crash the loader; its digest stops it.
printf 'not the game module' > "$out/app/$module.so"

# A display of our own.
. "$(dirname "$0")/xvfb.sh"
start_xvfb "$out/xvfb.log" 1280x800x24 || { cat "$out/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
xvfb=$xvfb_pid

SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
  "$out/app/$(basename "$shell")" --no-ads --store "$out/store" --log "$out/log.txt" >"$out/stdout.txt" 2>&1 &
game=$!
trap 'kill $game 2>/dev/null; kill $xvfb 2>/dev/null' EXIT

box=""
for _ in $(seq 1 100); do
  # SDL draws the box in a child process of its own, in a window without a class.
  box=$(xwininfo -root -tree 2>/dev/null | grep '"Marble Vortex cannot start"' | head -n 1 | awk '{print $1}')
  [[ -n "$box" ]] && break
  kill -0 $game 2>/dev/null || break
  sleep 0.1
done
[[ -n "$box" ]] || { echo "FAIL: no message window"; cat "$out/stdout.txt"; exit 1; }
echo "ok   the message window is shown"
# Its one button takes Return.
xdotool windowfocus "$box"
xdotool key Return
for _ in $(seq 1 100); do
  kill -0 $game 2>/dev/null || break
  sleep 0.1
done
if kill -0 $game 2>/dev/null; then
  echo "FAIL: the run goes on after the message window closed"; exit 1
fi
wait $game
rc=$?
[[ $rc -eq 1 ]] || { echo "FAIL: exit status $rc, expected 1"; exit 1; }
grep -q "Failed to load the game module .*it is not an ELF file" "$out/log.txt" ||
  { echo "FAIL: no log line naming the module"; exit 1; }
echo "PASS"
