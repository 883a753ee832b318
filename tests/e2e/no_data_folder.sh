#!/usr/bin/env bash
# Without a data folder (no HOME, no XDG_DATA_HOME) the game plays without
# saving: it says so once, shows the save notice, and writes nothing into the
# folder it was started from. Usage: no_data_folder.sh BIN_DIR OUT_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
rm -rf "$out" && mkdir -p "$out/cwd"
cd "$out/cwd" || exit 1
# A won level 1 by the bot: a save of the progress and of a replay are both due.
env -u HOME -u XDG_DATA_HOME "$bin/marble-vortex" --headless --fast --no-ads --seed 1 --level 1 --autoplay \
  --bot-route home --frames 9000 --log "$out/log.txt" --trace "$out/trace.jsonl" >"$out/stdout.txt" 2>&1
rc=$?
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
[[ $rc -eq 0 ]] || fail "exit status $rc"
left=$(ls -A "$out/cwd")
[[ -z "$left" ]] || fail "written into the working folder: $left"
n=$(grep -c "no user data folder" "$out/log.txt")
[[ $n -eq 1 ]] || fail "the missing data folder was said $n times"
grep -q '"notice"' "$out/trace.jsonl" || fail "no save notice"
grep -q '"event":"won"' "$out/trace.jsonl" || fail "the bot did not win, so no save was due"
[[ $failures -eq 0 ]] && echo "ok   no data folder: nothing written to the working folder, said once"
exit $((failures > 0))
