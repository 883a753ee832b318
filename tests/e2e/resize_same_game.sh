#!/usr/bin/env bash
# Plays level 1 twice with the same seed and input, once in a window that is
# resized and made fullscreen along the way; the game's own trace events (all
# but the display, key and pointer reports) must be the same.
# Usage: resize_same_game.sh EXE WORK
set -euo pipefail
exe="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work"
common=(--headless --fast --no-ads --seed 3 --level 1 --frames 2400)
input="310 move 700 200
320 press 700 200
321 release 700 200
500 key Right
520 keyup Right
530 key Return
700 rpress 10 10
701 rrelease 10 10
720 key Up"
printf '%s\n' "$input" >"$work/plain.script"
printf '%s\n' "$input" "100 resize 800 600" "400 resize 1920 1080" "600 key F11" "900 resize 481 321" \
  "1200 key F11" | sort -n >"$work/resized.script"
"$exe" "${common[@]}" --store "$work/s1" --trace "$work/plain.jsonl" --script "$work/plain.script" >/dev/null 2>&1
"$exe" "${common[@]}" --store "$work/s2" --trace "$work/resized.jsonl" --script "$work/resized.script" \
  --screenshot 950:"$work/small.png" >/dev/null 2>&1
# Without the window's own reports and the memory figure, which differ by run.
game_events() { grep -v -E '"event":"(display|key)"' "$1" | sed -E 's/"rssKB":[0-9]+//'; }
if ! diff <(game_events "$work/plain.jsonl") <(game_events "$work/resized.jsonl") >"$work/diff.txt"; then
  echo "FAIL: the resized run played differently:"
  head -n 20 "$work/diff.txt"
  exit 1
fi
[[ $(grep -c '"event":"display"' "$work/resized.jsonl") -ge 5 ]] || { echo "FAIL: too few display reports"; exit 1; }
grep -q '"event":"shot"' "$work/plain.jsonl" || { echo "FAIL: no shot in the run"; exit 1; }
echo "PASS: $(grep -c '"event":"shot"' "$work/plain.jsonl") shots, the same game"
