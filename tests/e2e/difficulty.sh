#!/usr/bin/env bash
# Difficulties end to end. Usage: difficulty.sh CASE BIN_DIR OUT_DIR, CASE one of
#   chain   the unattended chain of every level: normal rolls in, is lost and
#           reaches the game-over window on the same frames as before there
#           were difficulties; relaxed loses each level later, hard earlier
#   replay  a level won on hard is saved as its hard replay and plays back on
#           hard in a session that never chose a difficulty
set -uo pipefail
case_="$1"
bin="$2"
out="$3/$case_"
rm -rf "$out" && mkdir -p "$out"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# The frame of an event in the chain tool's output.
frameOf() { grep -m1 "$2" <<<"$1" | awk '{print $2}'; }

case "$case_" in
chain)
  # level: roll-in ended, head reached the vortex, game-over window (normal).
  normal=(
    "1 96 2698 2930" "2 90 2637 2869" "3 87 2858 3090" "4 84 2329 2561" "5 85 2784 3016"
    "6 85 2413 2645" "7 72 2723 2955" "8 72 2449 2681" "9 72 2999 3231" "10 72 2083 2315"
    "11 72 2053 2285" "12 72 1121 1353" "13 72 2256 2488" "14 72 1726 1958" "15 72 1324 1556"
    "16 72 1150 1382" "17 72 1797 2029" "18 72 1968 2200" "19 72 2846 3078" "20 72 1915 2147"
    "21 72 2903 3135" "22 72 1918 2150" "23 72 1210 1442" "24 72 1916 2148" "25 72 2760 2992"
  )
  for row in "${normal[@]}"; do
    read -r level rolled lost over <<<"$row"
    n=$("$bin/marble-vortex-tool" chain "$level" --frames 20000 2>/dev/null)
    got="$(frameOf "$n" "roll-in ended") $(frameOf "$n" "level lost") $(frameOf "$n" "game over window")"
    [[ $got == "$rolled $lost $over" ]] || fail "level $level normal: $got, expected $rolled $lost $over"
    e=$("$bin/marble-vortex-tool" chain "$level" --frames 20000 --difficulty normal 2>/dev/null)
    [[ $e == "$n" ]] || fail "level $level: --difficulty normal differs from no choice"
    r=$(frameOf "$("$bin/marble-vortex-tool" chain "$level" --frames 20000 --difficulty relaxed 2>/dev/null)" "level lost")
    h=$(frameOf "$("$bin/marble-vortex-tool" chain "$level" --frames 20000 --difficulty hard 2>/dev/null)" "level lost")
    ((${r:-0} > lost)) || fail "level $level relaxed is lost at frame ${r:-never}, not after $lost"
    ((${h:-999999} < lost)) || fail "level $level hard is lost at frame ${h:-never}, not before $lost"
  done
  ;;
replay)
  store="$out/store"
  # The bot wins level 1 on hard (the level ends near frame 4400 for seed 1).
  "$bin/marble-vortex" --headless --fast --no-ads --store "$store" --seed 1 --level 1 --autoplay \
    --difficulty hard --frames 6000 --trace "$out/record.jsonl" >/dev/null 2>&1
  file="$store/replays/level-01-hard.replay"
  [[ -f $file ]] || fail "no hard replay saved"
  [[ ! -f $store/replays/level-01.replay ]] || fail "the hard win saved normal's replay"
  grep -q '^difficulty hard$' "$file" || fail "the replay does not name its difficulty"
  grep -q '"event":"level","level":1,.*"difficulty":"hard"' "$out/record.jsonl" || fail "not played on hard"
  grep -q '"event":"best","level":1' "$out/record.jsonl" || fail "no best score"
  # A session that never chose: settings.cfg has no difficulty.
  ! grep -q '^difficulty=' "$store/settings.cfg" 2>/dev/null || fail "--difficulty was saved"
  "$bin/marble-vortex" --headless --fast --no-ads --store "$store" --replay "$file" \
    --trace "$out/play.jsonl" >/dev/null 2>&1
  grep -q '"event":"level","level":1,.*"difficulty":"hard"' "$out/play.jsonl" || fail "played back off hard"
  grep -q '"event":"replayEnded","level":1,.*"matched":true' "$out/play.jsonl" || fail "the replay did not match"
  ;;
*)
  echo "unknown case $case_"
  exit 2
  ;;
esac
if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "difficulty $case_: ok"
