#!/usr/bin/env bash
# Bad input from outside the game: damaged or missing files in a copy of the
# asset folder. Each case must leave a clear log line and a game that goes on
# (exit 0 after its frames). Usage: bad_data.sh BIN_DIR OUT_DIR
set -uo pipefail
bin="$1"
out="$2"
rm -rf "$out" && mkdir -p "$out"
failures=0

# run CASE EXPECTED_LOG_REGEX ARGS... : runs the game on $out/CASE/data.
run() {
  local name="$1" expect="$2"
  shift 2
  local dir="$out/$name"
  "$bin/marble-vortex" --headless --fast --no-ads --seed 1 --data "$dir/data" --store "$dir/store" \
    --trace "$dir/trace.jsonl" --log "$dir/log.txt" "$@" >"$dir/stdout.txt" 2>&1
  local rc=$?
  if [[ $rc -ne 0 ]]; then
    echo "FAIL $name: exit status $rc"; tail -n 20 "$dir/stdout.txt"; failures=$((failures + 1)); return
  fi
  if ! grep -qE -- "$expect" "$dir/log.txt"; then
    echo "FAIL $name: no log line matching /$expect/"; tail -n 20 "$dir/log.txt"; failures=$((failures + 1)); return
  fi
  echo "ok   $name: $(grep -E -m1 -- "$expect" "$dir/log.txt")"
}

# fresh CASE: a new copy of the shipped data folder for the case.
fresh() {
  mkdir -p "$out/$1"
  cp -r "$bin/data" "$out/$1/data"
}

x2="assets/images/x2"

fresh level-missing
rm "$out/level-missing/data/assets/maps/level-1.xml"
run level-missing "level-1\.xml" --level 1 --frames 200
grep -q '"name":"stageSelector","visible":true' "$out/level-missing/trace.jsonl" ||
  { echo "FAIL level-missing: the stage selector was not shown"; failures=$((failures + 1)); }

fresh level-malformed
printf '<?xml version="1.0" encoding="UTF-8"?>\n<info\nlevel="1"\ndata="M10 10Q1 2 3"/>\n' \
  > "$out/level-malformed/data/assets/maps/level-2.xml"
run level-malformed "level-2\.xml" --level 2 --frames 200

fresh level-not-xml
printf 'this is not a level file' > "$out/level-not-xml/data/assets/maps/level-3.xml"
run level-not-xml "level-3\.xml" --level 3 --frames 200

fresh pictures-missing
rm "$out/pictures-missing/data/$x2/stage0001.jpg" "$out/pictures-missing/data/$x2/shooter.png" \
  "$out/pictures-missing/data/$x2/mainMenuBG.jpg"
run pictures-missing "stage0001\.jpg" --level 1 --frames 600

fresh atlas-missing
rm "$out/atlas-missing/data/assets/spritesheets/VidevOroz-hd.png"
run atlas-missing "VidevOroz-hd\.png" --level 1 --frames 600

fresh atlas-not-xml
printf '{"frames": "not xml at all"' > "$out/atlas-not-xml/data/assets/spritesheets/ts-hd.xml"
run atlas-not-xml "ts-hd\.xml" --level 1 --frames 600

fresh sound-missing
rm "$out/sound-missing/data/snd/sounds/shoot.mp3" "$out/sound-missing/data/snd/sounds/bgm.mp3"
run sound-missing "shoot\.mp3" --level 1 --autoplay --frames 900

fresh sound-garbage
printf 'garbage' > "$out/sound-garbage/data/snd/sounds/match.mp3"
run sound-garbage "match\.mp3" --level 1 --frames 300

fresh store-truncated
mkdir -p "$out/store-truncated/store"
printf 'MVSTORE 1 3 51 CE30' > "$out/store-truncated/store/tovari_783djkz9cjkkhfjnczxjddsx7sx.store"
run store-truncated "store" --frames 200
ls "$out/store-truncated/store/" | grep -q "bad" ||
  { echo "FAIL store-truncated: the damaged store was not kept aside"; failures=$((failures + 1)); }

# A 45-byte PNG that declares 20000x20000 pixels: refused from its header.
fresh picture-huge
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x4e\x20\x00\x00\x4e\x20\x08\x06\x00\x00\x00\x00\x00\x00\x00IDAT\x00\x00\x00\x00' \
  > "$out/picture-huge/data/$x2/stage0001.jpg"
run picture-huge "stage0001\.jpg.*over the cap" --level 1 --frames 200

# The store as a FIFO: the game starts at once, keeps it aside and saves anew.
fresh store-fifo
mkdir -p "$out/store-fifo/store"
mkfifo "$out/store-fifo/store/tovari_783djkz9cjkkhfjnczxjddsx7sx.store"
run store-fifo "not a regular file" --frames 200

# A store folder that cannot be made (below a plain file), where saving
# fails: the player is told once, on screen.
fresh save-fails
touch "$out/save-fails/plain"
run save-fails "flush of .* failed" --level 1 --autoplay --frames 9000 --store "$out/save-fails/plain/store"
[[ $(grep -c '"event":"notice","text":"Progress could not be saved"' "$out/save-fails/trace.jsonl") -eq 1 ]] ||
  { echo "FAIL save-fails: no single notice"; failures=$((failures + 1)); }

# A lock path that is a folder (or a link, a FIFO, another user's file) no
# longer costs the progress: it is moved aside and the won level is saved.
fresh lock-folder
mkdir -p "$out/lock-folder/store/marble-vortex.lock"
run lock-folder "a new lock made in its place" --level 1 --autoplay --bot-route home --frames 9000
grep -q "^i levelClearedNum 1$" "$out/lock-folder/store/tovari_783djkz9cjkkhfjnczxjddsx7sx.store" ||
  { echo "FAIL lock-folder: the won level was not saved"; failures=$((failures + 1)); }

# Another process holds the lock through the start and the first saves: the
# game neither waits at the start nor loses the save, which goes through
# once the lock is free.
fresh lock-held
mkdir -p "$out/lock-held/store"
flock -x "$out/lock-held/store/marble-vortex.lock" sleep 4 &
holder=$!
run lock-held "the save that waited for the lock is done" --level 1 --autoplay --bot-route home --frames 9000
wait "$holder"
grep -q "this save waits for it" "$out/lock-held/log.txt" ||
  { echo "FAIL lock-held: no save met the held lock"; failures=$((failures + 1)); }
grep -q "^i levelClearedNum 1$" "$out/lock-held/store/tovari_783djkz9cjkkhfjnczxjddsx7sx.store" ||
  { echo "FAIL lock-held: the won level was not saved"; failures=$((failures + 1)); }

if [[ $failures -gt 0 ]]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "PASS"
