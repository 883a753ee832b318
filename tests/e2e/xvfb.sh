# Sourced by the windowed tests. start_xvfb LOG SCREEN starts a display of the
# test's own (exported as DISPLAY; the server's process is xvfb_pid) and
# waits until it takes clients; it fails when none would start.
# Xvfb chooses its number by the lock files in /tmp, but a server started
# under another /tmp (another container) holds its socket all the same and
# makes a new one on that number quit at once: so a few random numbers are
# tried, each until Xvfb says it is ready (-displayfd) or has quit.
start_xvfb() {
  local log="$1" screen="$2" attempt fd ready
  for attempt in 1 2 3 4 5 6 7 8; do
    exec {fd}<> <(:)
    Xvfb ":$((100 + RANDOM % 900))" -displayfd "$fd" -screen 0 "$screen" -nolisten tcp >>"$log" 2>&1 &
    xvfb_pid=$!
    ready=""
    for _ in $(seq 1 300); do
      read -r -t 0.1 ready <&"$fd" && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
    done
    exec {fd}<&-
    if [[ -n "$ready" ]]; then
      export DISPLAY=":$ready"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    echo "Xvfb attempt $attempt did not start" >>"$log"
  done
  return 1
}
