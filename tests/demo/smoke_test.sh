#!/usr/bin/env bash
# Smoke test on a real X server (run it under xvfb-run): starts quirn-demo in a folder of its own, selects
# a file, clicks Parse, closes the "Information" box and the main window, and expects exit status 0.
# Usage: smoke_test.sh QUIRN_DEMO CLOSE_WINDOW
set -euo pipefail
demo=$1
close_window=$2

work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
printf 'one two, three\r\n' >"$work/only.txt"
cd "$work"

# Waits up to 20 seconds for a visible window with exactly this title; prints its id.
find_window() {
  local id
  for _ in $(seq 200); do
    if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) && [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "smoke test: no window titled \"$1\" appeared" >&2
  return 1
}

gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "smoke test: the window titled \"$1\" stayed" >&2
  return 1
}

QT_QPA_PLATFORM=xcb "$demo" &
pid=$!
main=$(find_window "TQuirn Component Demo")
sleep 0.5  # let the window take its first input

xdotool mousemove --window "$main" 200 82 click 1   # the first row of FileListBox1 (160, 73)
sleep 0.3
xdotool mousemove --window "$main" 211 233 click 1  # BitBtn1 (167, 220, 89, 26)
box=$(find_window "Information")
xdotool windowfocus --sync "$box" key Return        # "&OK" is the box's default button
gone "Information"

"$close_window" "$main"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "smoke test: quirn-demo still runs after its main window was closed" >&2
  exit 1
fi
status=0
wait "$pid" || status=$?
pid=
exit "$status"
