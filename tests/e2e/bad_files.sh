#!/usr/bin/env bash
# Files that are not what the game reads, through the real program: a FIFO,
# a link to /dev/zero, a sparse 1 GB file and a folder in the place of the
# --replay and --script files, a level, a picture, an atlas, a sound, the
# font, the store and the settings. Each must be refused with a line naming
# it, at once (no wait for a writer that never comes) and without its size
# in memory. Usage: bad_files.sh BIN_DIR OUT_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
rm -rf "$out" && mkdir -p "$out/files"
failures=0
# The game's own memory for a short run is well under this; a giant read whole is far over.
max_kb=$((400 * 1024))
store_file=tovari_783djkz9cjkkhfjnczxjddsx7sx.store

# make SHAPE PATH: puts a bad file of that shape at PATH.
make() {
  rm -rf "$2"
  case "$1" in
    fifo) mkfifo "$2" ;;
    zero) ln -s /dev/zero "$2" ;;
    sparse) truncate -s 1G "$2" ;;
    folder) mkdir -p "$2" ;;
  esac
}

# check NAME WANT_RC EXPECT_REGEX ARGS...: runs the game with a time limit,
# measuring its peak memory.
check() {
  local name="$1" want="$2" expect="$3"
  shift 3
  local dir="$out/$name"
  mkdir -p "$dir"
  /usr/bin/time -f '%M' -o "$dir/peak-kb" timeout 60 "$bin/marble-vortex" --headless --fast --no-ads --seed 1 \
    --log "$dir/log.txt" "$@" >"$dir/output.txt" 2>&1
  local rc=$? peak
  peak=$(tail -n 1 "$dir/peak-kb")
  if [[ $rc -eq 124 ]]; then
    echo "FAIL $name: still running after 60 s"; failures=$((failures + 1)); return
  fi
  if [[ $rc -ne $want ]]; then
    echo "FAIL $name: exit status $rc, expected $want"; tail -n 5 "$dir/output.txt"; failures=$((failures + 1)); return
  fi
  if ! grep -qhE -- "$expect" "$dir/output.txt" "$dir/log.txt" 2>/dev/null; then
    echo "FAIL $name: nothing matching /$expect/"; tail -n 5 "$dir/output.txt"; failures=$((failures + 1)); return
  fi
  if [[ "$peak" =~ ^[0-9]+$ ]] && [[ $peak -gt $max_kb ]]; then
    echo "FAIL $name: peak memory $peak KB"; failures=$((failures + 1)); return
  fi
  echo "ok   $name ($peak KB): $(grep -hE -m1 -- "$expect" "$dir/output.txt" "$dir/log.txt" 2>/dev/null | head -n 1)"
}

declare -A says=([fifo]="a FIFO" [zero]="a character device" [sparse]="larger than the cap" [folder]="a folder")

for shape in fifo zero sparse folder; do
  # The command line's files: refused before the first frame, status 2.
  make "$shape" "$out/files/replay-$shape"
  check "replay-$shape" 2 "replay file .*${says[$shape]}" --store "$out/store-$shape" --replay "$out/files/replay-$shape"
  make "$shape" "$out/files/script-$shape"
  check "script-$shape" 2 "script file .*${says[$shape]}" --store "$out/store-$shape" --script "$out/files/script-$shape"

  # The data folder's files: a copy of links to the shipped files, with one
  # bad file in it; the game goes on without it.
  for item in level:assets/maps/level-1.xml picture:assets/images/x2/stage0001.jpg \
              atlas:assets/spritesheets/ts-hd.png sound:snd/sounds/shoot.mp3 font:assets/fonts/Ovrelda.ttf; do
    kind="${item%%:*}" file="${item#*:}"
    data="$out/data-$kind-$shape"
    rm -rf "$data" && cp -rs "$bin/data" "$data"
    make "$shape" "$data/$file"
    check "$kind-$shape" 0 "$kind file .*${says[$shape]}" --data "$data" --store "$out/store-$kind-$shape" \
      --level 1 --frames 300
  done

  # The store folder's files.
  mkdir -p "$out/store-s-$shape"
  make "$shape" "$out/store-s-$shape/$store_file"
  check "store-$shape" 0 "store file .*${says[$shape]}" --store "$out/store-s-$shape" --frames 60
  mkdir -p "$out/settings-$shape"
  make "$shape" "$out/settings-$shape/settings.cfg"
  check "settings-$shape" 0 "settings file .*${says[$shape]}" --store "$out/settings-$shape" --frames 60
done

# A replay of 15 MB of blank lines behind a whole header and check line:
# refused on its first blank line, not after holding 15 million lines.
python3 - "$out/files/blank.replay" <<'PY'
import sys
head = "marble-vortex replay\nversion 1.0.0\nlevel 1\nprofile 1136x640\ncoords field\nseed 1\ntotal 0\nwait 1\naim 0\nframes 60\nscore 0\nevents 0\n"
text = head + "\n" * 15_000_000
h = 1469598103934665603
for b in text.encode():
    h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
open(sys.argv[1], "w").write(text + "check %016x\n" % h)
PY
# A refused replay ends a headless run with status 1.
check replay-blank-lines 1 "a blank line among the events" --store "$out/store-blank" --replay "$out/files/blank.replay" \
  --frames 120

if [[ $failures -gt 0 ]]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "PASS"
