#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Smoke test in a real X server: starts a stepping run, presses Space (the window gives the focus to Step
# in a step wait, never to Done), then Step and then Done with xdotool (clicks and keys that arrive through
# the window system's queue, as a person's do), and checks that the run ended.
#   xvfb_smoke.sh SMOKE_PROGRAM SETTLE_WINDOW   (run under xvfb-run)
set -euo pipefail
program=$1
settle_window=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'one 1\r\ntwo 2\r\nthree 3\r\nfour 4\r\n' > "$work/lines.txt"

QT_QPA_PLATFORM=xcb "$program" "$work/lines.txt" > "$work/out.txt" 2> "$work/err.txt" &
pid=$!

# Waits up to 20 seconds for a line in the program's output.
await() {
  for _ in $(seq 200); do
    grep -qx "$1" "$work/out.txt" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "never saw: $1"; cat "$work/out.txt" "$work/err.txt"; return 1
}
# Clicks the middle of a toolbar button, given its left edge in the window (the buttons are 48 by 45).
click() {
  xdotool mousemove --window "$window" $(($1 + 24)) 25 click 1
}

await "scanned 1"
window=$(xdotool search --sync --onlyvisible --name "Quirn smoke test" | head -1)
"$settle_window" "$window"  # the program has handled its window's first events
xdotool windowfocus --sync "$window" key space  # before any click: the window gave Step the focus
await "scanned 2"
click 144  # Step
await "scanned 3"
click 3    # Done
await "run ended after 3 lines"
wait "$pid"
echo "smoke test passed"
