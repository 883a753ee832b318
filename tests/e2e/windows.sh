#!/usr/bin/env bash
# The Windows build (scripts/windows) under Wine, each case in a Wine prefix
# of its own in OUT_DIR. Usage: windows.sh CASE BUILD_WINDOWS_DIR LINUX_BIN_DIR OUT_DIR,
# CASE one of
#   menu       headless to the main menu: the module loads from beside the program
#   level      the bot wins level 1 with the run's fixed seed
#   store      the progress is saved in the prefix's %APPDATA%\Marble Vortex,
#              read back and saved over by the next run; a damaged file is kept aside
#   module     --help, --version and a bad option; a missing or damaged game
#              module (or one unlike its digest) is logged and ends the run with status 1
#   unicode    the program and the store in folders whose names are not ASCII
#   replay     a replay recorded by the Linux build plays with the same score
#   window     a real Wine window under Xvfb reaches the menu (a capture of the
#              screen) and remembers its size in settings.cfg
#   zip        the portable zip unpacks into one folder that plays level 1
#   installer  the installer and its uninstaller run silently; the uninstaller
#              takes away what was installed and keeps the player's folder
# Skipped (77) when the Windows build or Wine is missing.
set -uo pipefail
case_="$1"
win="$2"
linux="$3"
out="$4/$case_"
exe="$win/bin/marble-vortex.exe"
if [[ ! -f "$exe" ]]; then
  echo "SKIP: no Windows build in $win (run scripts/windows)"
  exit 77
fi
if ! command -v wine >/dev/null; then
  echo "SKIP: wine is not installed (scripts/windows installs it as root)"
  exit 77
fi
rm -rf "$out" && mkdir -p "$out"
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# A fresh prefix in the temporary folder (some 700 MB), removed afterwards
# unless MV_KEEP_WINE_PREFIX=1; the logs and traces stay in OUT_DIR.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/mv-wine-$case_.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
# No menu entries or file associations in the real desktop, no offers to
# download Mono or Gecko.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# A path of this machine as the program sees it (Wine's Z: drive).
wpath() { printf 'Z:%s' "${1//\//\\}"; }
finish() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  if [[ "${MV_KEEP_WINE_PREFIX:-0}" == 1 ]]; then
    echo "Wine prefix kept: $WINEPREFIX"
  else
    rm -rf "$WINEPREFIX"
  fi
}
trap finish EXIT
# The prefix is made and booted here, before the first run, rather than by
# it: on a busy machine a first run that also booted the prefix once hung
# after the game had ended, until its limit.
timeout 300 wine wineboot --init >>"$out/boot.txt" 2>&1
boot=$?
if [[ $boot -ne 0 ]]; then
  echo "FAIL the Wine prefix did not boot (exit $boot): $(tail -3 "$out/boot.txt")"
  exit 1
fi
timeout 120 wineserver -w
# Each run is limited, so that a hang fails the test rather than the timeout.
game() { timeout 240 wine "$exe" --headless --fast --no-ads "$@" >>"$out/stdout.txt" 2>&1; }
# A short run with its output into FILE. A start that meets the Wine server
# as it shuts down after the run before ("wine client error:0: recvmsg:
# Connection reset by peer") is Wine's own race, not the program's: that
# start is tried once more, after the server has gone.
wine_to() {
  local file="$1" rc
  shift
  wine "$@" >"$file" 2>&1
  rc=$?
  if grep -q "wine client error" "$file"; then
    echo "Wine lost its server at the start of: $*; once more" >>"$out/stdout.txt"
    timeout 60 wineserver -w
    wine "$@" >"$file" 2>&1
    rc=$?
  fi
  return $rc
}
user_data() { printf '%s' "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Marble Vortex"; }
store_name=tovari_783djkz9cjkkhfjnczxjddsx7sx.store

case "$case_" in
menu)
  game --frames 120 --trace "$(wpath "$out/trace.jsonl")" --log "$(wpath "$out/log.txt")" \
    --screenshot 60:"$(wpath "$out/menu.png")" || fail "the run exited with $?"
  grep -q '"event":"moduleLoaded","path":".*255488572.dll"' "$out/trace.jsonl" ||
    fail "the module did not load: $(grep -i module "$out/log.txt" | head -2)"
  grep -q '"event":"screen","name":"menu","visible":true' "$out/trace.jsonl" || fail "the menu was not shown"
  [[ -s "$out/menu.png" ]] || fail "no screenshot of the menu"
  ;;
level)
  game --seed 1 --level 1 --autoplay --frames 6000 --store "$(wpath "$out/store")" \
    --trace "$(wpath "$out/trace.jsonl")" --log "$(wpath "$out/log.txt")" || fail "the run exited with $?"
  grep -q '"event":"won","level":1,' "$out/trace.jsonl" || fail "the bot did not win level 1"
  grep -q '"event":"unlock"' "$out/trace.jsonl" || fail "winning level 1 opened no level"
  ;;
store)
  # No --store: the player's folder, as on a real Windows.
  game --seed 1 --level 1 --autoplay --frames 6000 --trace "$(wpath "$out/first.jsonl")" || fail "the first run exited with $?"
  dir=$(user_data)
  [[ -f "$dir/$store_name" ]] || fail "no store in $dir: $(ls -R "$WINEPREFIX/drive_c/users" 2>&1 | head -20)"
  grep -q '^i levelClearedNum 1$' "$dir/$store_name" 2>/dev/null || fail "the store does not hold level 1 cleared"
  [[ -f "$dir/replays/level-01.replay" ]] || fail "no replay beside the store"
  [[ -z "$(ls "$dir" | grep -e '\.tmp' -e '\.bad-')" ]] || fail "left-over files beside the store: $(ls "$dir")"
  # Level 2 reads the progress back and saves over the file that is there:
  # on Windows a plain rename would refuse to replace it.
  game --seed 1 --level 2 --autoplay --frames 9000 --trace "$(wpath "$out/second.jsonl")" ||
    fail "the second run exited with $?"
  grep -q '"event":"store","levelClearedNum":1,' "$out/second.jsonl" || fail "the second run did not read the progress back"
  grep -q '"event":"won","level":2,' "$out/second.jsonl" || fail "the bot did not win level 2"
  grep -q '^i levelClearedNum 2$' "$dir/$store_name" 2>/dev/null || fail "the second save did not replace the store"
  [[ -z "$(ls "$dir" | grep -e '\.tmp' -e '\.bad-')" ]] || fail "left-over files after the second save: $(ls "$dir")"
  # A damaged store is kept aside under its own name and the game starts afresh.
  printf 'MVSTORE 1 damaged' >"$dir/$store_name"
  game --seed 1 --level 1 --autoplay --frames 6000 --trace "$(wpath "$out/third.jsonl")" --log "$(wpath "$out/third.log")" ||
    fail "the run after the damage exited with $?"
  grep -q '"event":"store","levelClearedNum":0,' "$out/third.jsonl" || fail "the damaged store was not read as empty"
  [[ "$(cat "$dir/$store_name.bad-1" 2>/dev/null)" == "MVSTORE 1 damaged" ]] ||
    fail "the damaged store was not kept aside: $(ls "$dir"; grep Store: "$out/third.log")"
  grep -q '^i levelClearedNum 1$' "$dir/$store_name" 2>/dev/null || fail "no fresh store after the damaged one"
  ;;
module)
  # The command line as on Linux, then damaged module files: one log line
  # naming the damage and the run ends with status 1, with no Windows error
  # box to wait for (--headless).
  wine_to "$out/version.txt" "$exe" --version
  grep -q "marble-vortex 1.0.0" "$out/version.txt" || fail "--version printed no version: $(cat "$out/version.txt")"
  wine_to "$out/help.txt" "$exe" --help
  grep -q -- "--screenshot" "$out/help.txt" || fail "--help printed no options: $(head -3 "$out/help.txt")"
  wine_to "$out/bogus.txt" "$exe" --bogus
  rc=$?
  [[ $rc -eq 2 ]] && grep -q "unknown option --bogus" "$out/bogus.txt" || fail "a bad option gave status $rc: $(cat "$out/bogus.txt")"
  module=255488572.dll
  # name|how the module is damaged|what the log says
  while IFS='|' read -r name damage reason; do
    dir="$out/$name"
    mkdir -p "$dir" && cp -r "$win/bin/." "$dir/"
    case "$damage" in
      missing) rm "$dir/$module" ;;
      cut-*) truncate -s "${damage#cut-}" "$dir/$module" ;;
      text) echo "this is not a module" >"$dir/$module" ;;
      linux) cp "$linux/255488572.so" "$dir/$module" ;;
      # One byte changed far behind the headers, which still look whole.
      flip) printf '\x5a' | dd of="$dir/$module" bs=1 seek=300000 conv=notrunc status=none ;;
      no-digest) rm "$dir/$module.sha256" ;;
    esac
    timeout 120 wine "$dir/marble-vortex.exe" --headless --fast --no-ads --frames 30 --log "$(wpath "$dir/log.txt")" \
      >>"$out/stdout.txt" 2>&1
    rc=$?
    [[ $rc -eq 1 ]] || fail "$name: the shell exited with $rc, expected 1"
    grep -q "Failed to load the game module .*$module: $reason" "$dir/log.txt" 2>/dev/null ||
      fail "$name: the log does not say '$reason': $(grep -i module "$dir/log.txt" 2>/dev/null)"
    ! grep -q "Exit after frame" "$dir/log.txt" 2>/dev/null || fail "$name: the shell ran on without its module"
    rm -rf "$dir/data" "$dir/"*.dll "$dir/"*.exe  # the copy of the program; the log stays
  done <<'CASES'
missing|missing|cannot open it
truncated|cut-600000|it is truncated
header-only|cut-40|it is truncated
not-a-program|text|it is not a Windows program file
linux-module|linux|it is not a Windows program file
damaged|flip|it does not match its digest
without-digest|no-digest|it has no digest beside it
CASES
  ;;
unicode)
  # A program folder and a store folder whose names are not ASCII, as under
  # a player named Jürgen: every file name must reach Windows in UTF-16.
  app="$out/Spiele für Jürgen"
  mkdir -p "$app" && cp -r "$win/bin/." "$app/"
  store="$out/Jösé ß 名前"
  run() { timeout 240 wine "$app/marble-vortex.exe" --headless --fast --no-ads --store "$(wpath "$store")" "$@" >>"$out/stdout.txt" 2>&1; }
  run --seed 1 --level 1 --autoplay --frames 6000 --trace "$(wpath "$out/größe.jsonl")" --log "$(wpath "$out/lög.txt")" ||
    fail "the run exited with $?"
  grep -q '"event":"won","level":1,' "$out/größe.jsonl" 2>/dev/null || fail "the bot did not win level 1 from $app"
  grep -q '^i levelClearedNum 1$' "$store/$store_name" 2>/dev/null || fail "no store in $store: $(ls "$out")"
  [[ -f "$store/replays/level-01.replay" ]] || fail "no replay in $store/replays"
  run --replay "$(wpath "$store/replays/level-01.replay")" --frames 6000 --trace "$(wpath "$out/replay.jsonl")" ||
    fail "the replay exited with $?"
  grep -q '"event":"replayEnded","level":1,.*"matched":true' "$out/replay.jsonl" || fail "the replay did not play to the same score"
  grep -q '"event":"store","levelClearedNum":1,' "$out/replay.jsonl" || fail "the progress was not read back"
  rm -rf "$app"
  ;;
replay)
  [[ -x "$linux/marble-vortex" ]] || { echo "SKIP: no Linux build in $linux"; exit 77; }
  "$linux/marble-vortex" --headless --fast --no-ads --seed 1 --level 1 --autoplay --frames 6000 --store "$out/linux" \
    --trace "$out/linux.jsonl" >/dev/null 2>&1 || fail "the Linux run exited with $?"
  file="$out/linux/replays/level-01.replay"
  [[ -f "$file" ]] || fail "the Linux run recorded no replay"
  game --replay "$(wpath "$file")" --store "$(wpath "$out/win")" --frames 6000 \
    --trace "$(wpath "$out/replay.jsonl")" --log "$(wpath "$out/replay.log")" || fail "the replay exited with $?"
  grep -q '"event":"replayEnded","level":1,.*"matched":true' "$out/replay.jsonl" ||
    fail "the replay's score differs: $(grep replayEnded "$out/replay.jsonl")"
  grep -q "the score matches" "$out/replay.log" || fail "the log does not say the score matched"
  recorded=$(grep -o '"event":"won","level":1,[^}]*' "$out/linux.jsonl" | sed -E 's/,"bestScore":-?[0-9]+//')
  replayed=$(grep -o '"event":"won","level":1,[^}]*' "$out/replay.jsonl" | sed -E 's/,"bestScore":-?[0-9]+//')
  [[ -n "$recorded" && "$recorded" == "$replayed" ]] || fail "the win differs: Linux $recorded, Windows $replayed"
  ;;
window)
  for tool in Xvfb import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  xvfb=$!
  display=""
  for _ in $(seq 1 100); do
    read -r -t 0.1 display <&3 && break
  done
  [[ -n "$display" ]] || { kill $xvfb; fail "Xvfb did not start"; exit 1; }
  export DISPLAY=":$display"
  trap 'finish; kill $xvfb 2>/dev/null' EXIT
  # The prefix first, so the game's frames are not spent on Wine's set-up.
  timeout 120 wineboot -i >/dev/null 2>&1
  SDL_AUDIODRIVER=dummy timeout 240 wine "$exe" --no-ads --seed 1 --screen 1136x640 --frames 600 \
    --trace "$(wpath "$out/trace.jsonl")" --log "$(wpath "$out/log.txt")" >"$out/stdout.txt" 2>&1 &
  game=$!
  for _ in $(seq 1 600); do
    grep -q '"event":"screen","name":"menu","visible":true' "$out/trace.jsonl" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '"event":"screen","name":"menu","visible":true' "$out/trace.jsonl" 2>/dev/null || fail "the menu was not shown"
  # A second for the menu's first frames to reach the window.
  sleep 1
  import -window root "$out/screen.png" 2>"$out/import.log" || fail "no capture of the screen"
  wait $game || fail "the windowed run exited with $?"
  # Closing saves the window's size beside the store, in the player's folder.
  grep -q '^window.width=1136$' "$(user_data)/settings.cfg" 2>/dev/null ||
    fail "no window size in $(user_data)/settings.cfg: $(cat "$(user_data)/settings.cfg" 2>&1)"
  grep -q '"event":"display","width":1136,"height":640,' "$out/trace.jsonl" || fail "no 1136x640 window: $(grep display "$out/trace.jsonl" | head -1)"
  # The menu fills the window: a capture of many colours, not one blank screen.
  colours=$(convert "$out/screen.png" -format '%k' info: 2>/dev/null || echo 0)
  [[ "$colours" -gt 1000 ]] || fail "the capture shows $colours colours: no menu drawn"
  echo "capture: $out/screen.png"
  ;;
zip)
  zipfile=$(ls "$win"/marble-vortex-*-win64.zip 2>/dev/null | head -1)
  [[ -n "$zipfile" ]] || { echo "SKIP: no zip in $win (scripts/windows makes it)"; exit 77; }
  command -v unzip >/dev/null || { echo "SKIP: unzip is not installed"; exit 77; }
  unzip -q "$zipfile" -d "$out/unpacked" || fail "the zip does not unpack"
  app="$out/unpacked/Marble Vortex"
  for f in marble-vortex.exe 255488572.dll libmvplatform.dll SDL2.dll libstdc++-6.dll README.txt data/assets/maps; do
    [[ -e "$app/$f" ]] || fail "the zip holds no Marble Vortex/$f"
  done
  [[ $(ls "$out/unpacked") == "Marble Vortex" ]] || fail "the zip holds more than its one folder: $(ls "$out/unpacked")"
  # Its stripped DLLs, run from where it was unpacked.
  timeout 240 wine "$app/marble-vortex.exe" --headless --fast --no-ads --seed 1 --level 1 --autoplay --frames 6000 \
    --store "$(wpath "$out/store")" --trace "$(wpath "$out/trace.jsonl")" >>"$out/stdout.txt" 2>&1 || fail "the unpacked game exited with $?"
  grep -q '"event":"won","level":1,' "$out/trace.jsonl" || fail "the unpacked game did not win level 1"
  rm -rf "$out/unpacked"
  ;;
installer)
  setup=$(ls "$win"/marble-vortex-*-setup.exe 2>/dev/null | head -1)
  [[ -n "$setup" ]] || { echo "SKIP: no installer in $win (scripts/windows makes it)"; exit 77; }
  timeout 240 wine "$setup" /S || fail "the installer exited with $?"
  wineserver -w
  inst="$WINEPREFIX/drive_c/Program Files/Marble Vortex"
  for f in marble-vortex.exe 255488572.dll libmvplatform.dll SDL2.dll README.txt Uninstall.exe data/assets/maps; do
    [[ -e "$inst/$f" ]] || fail "the installer put no $f in $inst"
  done
  [[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Marble Vortex.lnk" ]] ||
    fail "no Start menu entry"
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MarbleVortex' /v DisplayVersion 2>/dev/null |
    grep -q DisplayVersion || fail "no entry in the list of installed programs"
  # The installed game, with the player's folder.
  timeout 240 wine "$inst/marble-vortex.exe" --headless --fast --no-ads --seed 1 --level 1 --autoplay --frames 6000 \
    --trace "$(wpath "$out/installed.jsonl")" >>"$out/stdout.txt" 2>&1 || fail "the installed game exited with $?"
  grep -q '"event":"won","level":1,' "$out/installed.jsonl" || fail "the installed game did not play level 1"
  dir=$(user_data)
  [[ -f "$dir/$store_name" ]] || fail "the installed game saved no progress in $dir"
  # In place (_?=), so that the uninstaller is done when wine returns.
  timeout 240 wine "$inst/Uninstall.exe" /S "_?=C:\\Program Files\\Marble Vortex" || fail "the uninstaller exited with $?"
  wineserver -w
  # It removes itself only when run from a copy; in place it stays, alone.
  left=$(cd "$inst" 2>/dev/null && find . -mindepth 1 ! -name Uninstall.exe | head -5)
  [[ -z "$left" ]] || fail "the uninstaller left: $left"
  [[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Marble Vortex.lnk" ]] ||
    fail "the Start menu entry is still there"
  ! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MarbleVortex' >/dev/null 2>&1 ||
    fail "the program is still listed as installed"
  [[ -f "$dir/$store_name" ]] || fail "the uninstaller removed the player's progress"
  # Asked to, it removes the player's folder too.
  timeout 240 wine "$setup" /S || fail "the second install exited with $?"
  wineserver -w
  timeout 240 wine "$inst/Uninstall.exe" /S /PURGE "_?=C:\\Program Files\\Marble Vortex" || fail "the purging uninstaller exited with $?"
  wineserver -w
  [[ ! -e "$dir" ]] || fail "/PURGE kept the player's folder: $(ls "$dir")"
  ;;
*)
  echo "windows.sh: unknown case $case_" >&2
  exit 2
  ;;
esac
if [[ $failures -gt 0 ]]; then
  echo "--- stdout:"; tail -n 20 "$out/stdout.txt" 2>/dev/null
  exit 1
fi
echo "ok: $case_"
