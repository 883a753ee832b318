#!/usr/bin/env bash
# Replays end to end. Usage: replay.sh CASE BIN_DIR OUT_DIR, CASE one of
#   same-run  a bot run (with a pause, a switch and a return mid-level) is
#             recorded; its replays end with the same shots, runs and wins,
#             leave the store as it was, and drawing frames changes nothing
#   refused   damaged and foreign-version files are refused with a message
#             naming why, and a headless run of one fails
#   profiles  a bot run recorded on each of two game spaces plays on every
#             game space with the same shots, runs, win and score
#   crafted   a signed replay holding fullscreen, back, resize, wheel and
#             other keys plays as the plain one and changes no file
#   panel     watched from the best-scores panel, Escape or a press goes back
#   window    the same replay in a real window (Xvfb), drawn every frame, both
#             as fast as possible and paced to the clock, does the same
set -uo pipefail
case_="$1"
bin="$2"
out="$3/$case_"
rm -rf "$out" && mkdir -p "$out"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
store="$out/store"
storefile="$store/tovari_783djkz9cjkkhfjnczxjddsx7sx.store"

game() { "$bin/marble-vortex" --headless --fast --no-ads --store "$store" "$@"; }

# The bot plays levels 1 and 2; mid-level 1 the app loses focus, the player
# switches the sound off in the pause window and plays on a minute later (so
# that level 1 lasts beyond the 110 s between advertisements).
record() {
  cat >"$out/mid.script" <<'SCRIPT'
1500 deactivate
1530 activate
1560 press 568 437
1561 release 568 437
3600 press 428 312
3601 release 428 312
SCRIPT
  game --seed 1 --level 1 --autoplay --script "$out/mid.script" --frames 16000 --trace "$out/record.jsonl" \
    --log "$out/record.log" >"$out/record.out" 2>&1 || {
    fail "the recorded run exited with $?"
    tail -n 20 "$out/record.out" "$out/record.log"
  }
  for l in 01 02; do
    [[ -f "$store/replays/level-$l.replay" ]] || fail "no replay of level $l in $store/replays"
  done
  [[ -z "$(ls "$store" | grep -v -e '^replays$' -e '\.store$' -e '^settings\.cfg$' -e '\.lock$')" ]] ||
    fail "stray files beside the store: $(ls "$store")"
}

# FNV-1a (64 bits) of a file, as a replay's check line has it; bash's
# arithmetic wraps at 64 bits as the hash does.
fnv() {
  local h=1469598103934665603 b
  for b in $(od -An -v -tu1 "$1"); do h=$(((h ^ b) * 1099511628211)); done
  printf '%016x' "$h"
}

# A replay's text without its check line, passed through a filter, signed again.
resign() {
  local src="$1" dst="$2"
  shift 2
  grep -v '^check ' "$src" | "$@" >"$dst.body"
  { cat "$dst.body"; echo "check $(fnv "$dst.body")"; } >"$dst"
  rm -f "$dst.body"
}

# The shot, run and won lines of a trace for one level (from its "level" line
# to its "won"), without frame numbers and the stored best.
sequence() {
  sed -n "/\"event\":\"level\",\"level\":$2,/,/\"event\":\"won\"/p" "$1" |
    grep -E '"event":"(shot|run|won)"' | sed -e 's/^{"frame":[0-9]*,//' -e 's/,"bestScore":-\?[0-9]*//'
}

case "$case_" in
same-run)
  record
  grep -q '"event":"pause"' "$out/record.jsonl" || fail "the recorded run never paused"
  before=$(sha256sum <"$storefile")
  for l in 1 2; do
    file="$store/replays/level-0$l.replay"
    game --replay "$file" --trace "$out/replay$l.jsonl" --log "$out/replay$l.log" --frames 12000 >/dev/null 2>&1 ||
      fail "replay $l exited with $?"
    sequence "$out/record.jsonl" "$l" >"$out/recorded$l.txt"
    sequence "$out/replay$l.jsonl" "$l" >"$out/replayed$l.txt"
    [[ $(grep -c '"shot"' "$out/recorded$l.txt") -gt 20 ]] || fail "level $l: too few shots recorded"
    cmp -s "$out/recorded$l.txt" "$out/replayed$l.txt" ||
      fail "level $l: the replay differs: $(diff "$out/recorded$l.txt" "$out/replayed$l.txt" | head -4)"
    grep -q '"event":"replayEnded","level":'$l',.*"matched":true' "$out/replay$l.jsonl" ||
      fail "level $l: no matching end in the replay's trace"
    grep -q "the score matches" "$out/replay$l.log" || fail "level $l: the log does not say the score matched"
    if grep -E '"event":"(flush|best|unlock|preGameAd|interstitial|replaySaved)"' "$out/replay$l.jsonl"; then
      fail "level $l: the replay saved or advertised something"
    fi
    [[ "$(sha256sum <"$storefile")" == "$before" ]] || fail "level $l: the replay changed the store file"
  done
  grep -q '"event":"pause"' "$out/replay1.jsonl" || fail "the replay did not pause where the run did"
  # The pause button and the paused window lie elsewhere on other screens:
  # the pause and the play-on still come where they came.
  for screen in 480x320 2048x1536; do
    game --screen "$screen" --replay "$store/replays/level-01.replay" --trace "$out/on-$screen.jsonl" --frames 12000 \
      >/dev/null 2>&1 || fail "level 1 on $screen exited with $?"
    sequence "$out/on-$screen.jsonl" 1 | cmp -s "$out/recorded1.txt" - || fail "level 1 on $screen differs"
    grep -q '"event":"resume"' "$out/on-$screen.jsonl" || fail "level 1 on $screen never played on"
  done
  # With the stand-in advertisements on, the 110 s advertisement falls inside
  # the replay of level 1 and is not shown.
  "$bin/marble-vortex" --headless --fast --ads stand-in --store "$store" --replay "$store/replays/level-01.replay" \
    --trace "$out/ads.jsonl" --log "$out/ads.log" --frames 12000 >/dev/null 2>&1 || fail "the replay with ads exited with $?"
  grep -q "Advertisement skipped: a replay is playing" "$out/ads.log" || fail "no advertisement was due during the replay"
  ! grep -qE '"event":"(preGameAd|interstitial)"' "$out/ads.jsonl" || fail "the replay showed an advertisement"
  grep -q '"event":"replayEnded","level":1,.*"matched":true' "$out/ads.jsonl" || fail "the replay with ads did not match"
  # Drawing frames changes nothing a logic step does.
  shots=()
  for f in 100 400 1200 1550 2500 4000; do shots+=(--screenshot "$f:$out/frame$f.png"); done
  game --replay "$store/replays/level-01.replay" --trace "$out/drawn.jsonl" --frames 12000 "${shots[@]}" \
    >/dev/null 2>&1 || fail "the drawn replay exited with $?"
  sequence "$out/drawn.jsonl" 1 >"$out/drawn.txt"
  cmp -s "$out/recorded1.txt" "$out/drawn.txt" || fail "drawing frames changed the replay"
  ;;
refused)
  record
  good="$store/replays/level-01.replay"
  before=$(sha256sum <"$storefile")
  # try NAME REASON_REGEX FILE [ARGS...]
  try() {
    local name="$1" reason="$2" file="$3"
    shift 3
    game --replay "$file" --trace "$out/$name.jsonl" --log "$out/$name.log" --frames 600 "$@" >/dev/null 2>&1 &&
      fail "$name: a refused replay ended the run with status 0"
    grep -qE "Replay .* refused: $reason" "$out/$name.log" ||
      { fail "$name: no refusal naming /$reason/ in the log"; tail -n 5 "$out/$name.log"; }
    grep -q '"event":"replayRefused"' "$out/$name.jsonl" || fail "$name: no refusal in the trace"
    ! grep -q '"event":"level"' "$out/$name.jsonl" || fail "$name: a level was started"
    echo "ok   $name: $(grep -m1 'refused' "$out/$name.log")"
  }
  sed '0,/^1[0-9]* press /s/^\(1[0-9]* press \)[0-9]/\19/' "$good" >"$out/digit.replay"
  try damaged-digit "damaged \(its check does not match" "$out/digit.replay"
  head -c 5000 "$good" >"$out/short.replay"
  try damaged-short "damaged \(cut short" "$out/short.replay"
  sed 's/^version .*/version 0.9.0/' "$good" >"$out/old.replay"
  try foreign-version "recorded by version 0\.9\.0 of the game, this is version 1\.0\.0" "$out/old.replay"
  resign "$good" "$out/screen-points.replay" grep -v '^coords '
  try screen-points "made by an older game" "$out/screen-points.replay"
  cp "$good" "$store/replays/level-02.replay"
  try other-level "damaged \(it holds level 1\)" "$store/replays/level-02.replay"
  cp "$storefile" "$out/store-copy.store"
  try not-a-replay "not a replay file" "$out/store-copy.store"
  [[ "$(sha256sum <"$storefile")" == "$before" ]] || fail "a refused replay changed the store file"
  "$bin/marble-vortex" --headless --fast --no-ads --replay "$out/none.replay" >/dev/null 2>"$out/none.err"
  rc=$?
  [[ $rc -eq 2 ]] && grep -q "cannot read the replay file" "$out/none.err" || fail "a missing file: exit $rc"
  ;;
panel)
  record
  before=$(sha256sum <"$storefile")
  # The high-score button, then level 1's watch button, then the way out.
  for way in "400 key Escape" "400 press 700 300|401 release 700 300"; do
    name=$([[ "$way" == *Escape* ]] && echo escape || echo press)
    {
      echo "20 press 568 410"
      echo "21 release 568 410"
      echo "40 press 468 252"
      echo "41 release 468 252"
      tr '|' '\n' <<<"$way"
    } >"$out/$name.script"
    game --script "$out/$name.script" --trace "$out/$name.jsonl" --frames 460 \
      --screenshot "30:$out/$name-panel.png" --screenshot "300:$out/$name-replay.png" \
      --screenshot "450:$out/$name-back.png" >/dev/null 2>&1 || fail "$name: exited with $?"
    t="$out/$name.jsonl"
    order=('"event":"highScores","visible":true' '"event":"changescreen","id":"replay","level":1'
      '"event":"replay","level":1' '"event":"level","level":1' '"name":"play","visible":true'
      '"event":"starsEnded"' '"event":"replayStopped","level":1' '"event":"highScores","visible":true'
      '"name":"play","visible":false')
    at=0
    for pat in "${order[@]}"; do
      n=$(tail -n +$((at + 1)) "$t" | grep -n -m1 -F "$pat" | cut -d: -f1)
      [[ -n "$n" ]] || { fail "$name: no $pat after line $at"; break; }
      at=$((at + n))
    done
    stopped=$(grep -m1 '"event":"replayStopped"' "$t" | sed 's/^{"frame":\([0-9]*\).*/\1/')
    [[ "$stopped" == 399 ]] || fail "$name: the replay ended at frame $stopped, not on the way out (399)"
    late=$(grep '"event":"shot"' "$t" | sed 's/^{"frame":\([0-9]*\).*/\1/' | awk '$1 >= 399' | head -1)
    [[ -z "$late" ]] || fail "$name: a shot at frame $late, after the way out"
    [[ $(grep -c '"event":"highScores","visible":false' "$t") -eq 1 ]] || fail "$name: the panel closed again"
    [[ "$(sha256sum <"$storefile")" == "$before" ]] || fail "$name: watching changed the store file"
  done
  ;;
window)
  command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
  record
  file="$store/replays/level-02.replay"
  sequence "$out/record.jsonl" 2 >"$out/recorded.txt"
  . "$(dirname "$0")/xvfb.sh"
  start_xvfb "$out/xvfb.log" 1136x640x24 || { cat "$out/xvfb.log"; echo "FAIL Xvfb did not start"; exit 1; }
  trap 'kill $xvfb_pid 2>/dev/null' EXIT
  # A failing run's own output, log and the display's log are shown: a rare
  # early failure under load has to be told apart from a wrong replay.
  windowed() {
    local name="$1" status
    shift
    SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy timeout 250 \
      "$bin/marble-vortex" --no-ads --store "$store" --replay "$file" --log "$out/$name.log" "$@" \
      >"$out/$name.out" 2>&1
    status=$?
    if [[ $status -ne 0 ]]; then
      fail "windowed replay $*: exited with $status"
      tail -n 20 "$out/$name.out" "$out/$name.log" "$out/xvfb.log"
    fi
  }
  # Each run stops inside the level: what it got to must be the run's start.
  prefix() {
    sed -n '/"event":"level","level":2,/,$p' "$out/$1.jsonl" | grep -E '"event":"(shot|run)"' |
      sed -e 's/^{"frame":[0-9]*,//' >"$out/$1.txt"
    [[ $(grep -c '"shot"' "$out/$1.txt") -ge "$2" ]] || fail "$1: only $(grep -c '"shot"' "$out/$1.txt") shots"
    head -n "$(wc -l <"$out/$1.txt")" "$out/recorded.txt" | cmp -s - "$out/$1.txt" || fail "the $1 replay differs"
  }
  windowed fast --fast --frames 2400 --trace "$out/fast.jsonl"
  prefix fast 30
  # Paced to the clock for ten seconds.
  windowed paced --frames 600 --trace "$out/paced.jsonl"
  prefix paced 5
  ;;
profiles)
  # One bot run recorded on each of two game spaces, each played on all five.
  for made in 1136x640 1024x768; do
    store="$out/store-$made"
    game --seed 1 --level 1 --autoplay --screen "$made" --frames 6000 --trace "$out/made-$made.jsonl" \
      >/dev/null 2>&1 || fail "the run on $made exited with $?"
    file="$store/replays/level-01.replay"
    [[ -f "$file" ]] || { fail "no replay recorded on $made"; continue; }
    sequence "$out/made-$made.jsonl" 1 >"$out/made-$made.txt"
    [[ $(grep -c '"shot"' "$out/made-$made.txt") -gt 20 ]] || fail "$made: too few shots recorded"
    claim=$(sed -n 's/^score //p' "$file")
    for screen in 480x320 960x640 1136x640 1024x768 2048x1536; do
      t="$out/$made-on-$screen"
      store="$out/watch-$made-$screen"
      game --screen "$screen" --replay "$file" --trace "$t.jsonl" --frames 6000 >/dev/null 2>&1 ||
        fail "$made on $screen: exited with $?"
      sequence "$t.jsonl" 1 >"$t.txt"
      cmp -s "$out/made-$made.txt" "$t.txt" ||
        fail "$made on $screen: the replay differs: $(diff "$out/made-$made.txt" "$t.txt" | head -4)"
      grep -q "\"event\":\"replayEnded\",\"level\":1,\"score\":$claim,.*\"matched\":true" "$t.jsonl" ||
        fail "$made on $screen: no end with the score $claim"
    done
  done
  ;;
crafted)
  record
  good="$store/replays/level-01.replay"
  # Lines no player's level holds: the window's keys, the device's back key
  # (the quit question), a resize, the wheel, keys the level ignores.
  printf '%s\n' "5 key F11" "6 keyup F11" "7 key back" "8 resize 800 600" "9 wheel 3" "10 key Q" \
    "11 key F4" "12 pad guide" "13 key Tab" >"$out/extra"
  # Header lines first, then the events in frame order.
  {
    sed -n '1,/^events /p' "$good" | grep -v '^events '
    echo "events $(($(sed -n 's/^events //p' "$good") + $(wc -l <"$out/extra")))"
    { sed -n '/^events /,$p' "$good" | sed '1d' | grep -v '^check '; cat "$out/extra"; } | sort -s -n -k1,1
  } >"$out/crafted.body"
  { cat "$out/crafted.body"; echo "check $(fnv "$out/crafted.body")"; } >"$out/crafted.replay"
  snapshot() { (cd "$store" && find . -type f -o -type l | sort | xargs sha256sum); }
  snapshot >"$out/before.txt"
  sequence "$out/record.jsonl" 1 >"$out/recorded.txt"
  game --replay "$out/crafted.replay" --trace "$out/crafted.jsonl" --log "$out/crafted.log" --frames 12000 \
    >/dev/null 2>&1 || fail "the crafted replay exited with $?"
  grep -q '"event":"replayEnded","level":1,.*"matched":true' "$out/crafted.jsonl" ||
    fail "the crafted replay did not play to its score: $(grep -m1 -i 'refused\|replay of level' "$out/crafted.log")"
  sequence "$out/crafted.jsonl" 1 >"$out/crafted.txt"
  cmp -s "$out/recorded.txt" "$out/crafted.txt" || fail "the crafted replay plays differently"
  ! grep -q '"fullscreen":true' "$out/crafted.jsonl" || fail "the crafted replay went fullscreen"
  ! grep -qE '"event":"(alert|quitQuestion|exitDialog)"' "$out/crafted.jsonl" || fail "the crafted replay asked to quit"
  last=$(tail -n 1 "$out/crafted.jsonl" | sed 's/^{"frame":\([0-9]*\).*/\1/')
  [[ "$last" -gt "$(sed -n 's/^frames //p' "$good")" ]] || fail "the crafted replay ended the game at frame $last"
  snapshot >"$out/after.txt"
  cmp -s "$out/before.txt" "$out/after.txt" ||
    fail "watching changed files: $(diff "$out/before.txt" "$out/after.txt" | head -4)"
  ;;
*)
  fail "unknown case $case_"
  ;;
esac

[[ $failures -eq 0 ]] && echo "replay $case_: all passed" || echo "replay $case_: $failures failure(s)"
exit $((failures > 0))
