#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Smoke test on a real X server (run it under xvfb-run), with clicks and keys that arrive through the window
# system's queue, as a person's do. Starts quirn-demo in a folder of its own twice, and expects exit
# status 0 each time:
# 1. selects a file, clicks Parse, closes the "Information" box, closes the main window;
# 2. ticks Show Parser and Keep Display, clicks Parse: the visualiser waits in step mode; Step, Resume,
#    closes the box, asks the main window to close while the visualiser waits, then Done: the close takes
#    effect after the run and the program ends;
# 3. started with a directory, lists that directory's files: Show Parser shows the run of its first file;
# 4. as 2, but waits at the run's end, unticks Show Parser and parses another file (a nested run without
#    the visualiser), then clicks Replay: the replay runs in the visualiser and waits at its end again, so
#    a close of the main window waits for Done, after which the program ends.
# Each step waits for what the one before did: a window that shows or goes, or the program having
# handled every event sent to it (SETTLE_WINDOW pings the window), never for a fixed time.
# Usage: smoke_test.sh QUIRN_DEMO CLOSE_WINDOW SETTLE_WINDOW
set -euo pipefail
demo=$1
close_window=$2
settle_window=$3

work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
printf 'one two, three\r\n' >"$work/only.txt"
printf 'a b\r\nc d\r\ne f\r\n' >"$work/three.txt"
mkdir "$work/start-here"
printf 'x y\r\n' >"$work/start-here/first.txt"
cd "$work"

# Waits up to 20 seconds for a visible window whose whole title matches; prints its id.
find_window() {
  local id
  if id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) &&
    [[ -n $id ]]; then
    echo "$id"
    return 0
  fi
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

start_demo() {
  QT_QPA_PLATFORM=xcb "$demo" "$@" &
  pid=$!
  main=$(find_window "TQuirn Component Demo")
  "$settle_window" "$main"
}

# Clicks a point of a window, given in the window's own pixels, and waits until the program has handled
# the click.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  "$settle_window" "$1"
}

# The same for a click that ends the program, which then answers nothing.
last_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

answer_box() {
  local box
  box=$(find_window "Information")
  xdotool windowfocus --sync "$box" key Return  # "&OK" is the box's default button
  gone "Information"
}

# Asks the main window to close, as a window manager's close button does.
close_main() {
  "$close_window" "$main"
}

expect_exit() {
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "smoke test: quirn-demo still runs after its main window was closed" >&2
    exit 1
  fi
  local status=0
  wait "$pid" || status=$?
  pid=
  if [[ $status -ne 0 ]]; then
    echo "smoke test: quirn-demo ended with status $status" >&2
    exit 1
  fi
}

# 1. Without the visualiser.
start_demo
click "$main" 200 82    # the first row of FileListBox1 (160, 73): only.txt
click "$main" 211 233   # BitBtn1 (167, 220, 89, 26)
answer_box
close_main
expect_exit

# 2. With the visualiser, which shows at (1, 1), its toolbar buttons 48 by 45 from (3, 3) on.
start_demo
click "$main" 200 95    # the second row: three.txt
click "$main" 296 212   # parser (288, 204)
click "$main" 296 234   # keep (288, 226)
click "$main" 211 233   # Parse
visuals=$(find_window "Parsing: .*three.txt")
"$settle_window" "$visuals"
click "$visuals" 168 25  # Step (144, 3)
click "$visuals" 121 25  # Resume (97, 3)
answer_box
close_main
"$settle_window" "$visuals"  # the close request has been handled
if [[ -z $(xdotool search --onlyvisible --name "^TQuirn Component Demo\$") ]]; then
  echo "smoke test: the main window closed while the run still waited" >&2
  exit 1
fi
last_click "$visuals" 27 25   # Done (3, 3)
expect_exit

# 3. A directory to start in.
start_demo start-here
click "$main" 200 82    # the first row: first.txt, of start-here
click "$main" 296 212   # parser
click "$main" 211 233   # Parse
find_window "Parsing: $work/start-here/first.txt" >/dev/null
answer_box
gone "Parsing: $work/start-here/first.txt"
close_main
expect_exit

# 4. Replay after a nested run.
start_demo
click "$main" 200 95    # three.txt
click "$main" 296 212   # parser
click "$main" 296 234   # keep
click "$main" 211 233   # Parse
visuals=$(find_window "Parsing: .*three.txt")
"$settle_window" "$visuals"
click "$visuals" 121 25  # Resume
answer_box               # the run now waits at its end, offering Replay
click "$main" 296 212   # untick parser
click "$main" 200 82    # only.txt
click "$main" 211 233   # Parse: a nested run without the visualiser
answer_box
click "$visuals" 215 25  # Replay (191, 3)
answer_box
close_main
"$settle_window" "$visuals"
if [[ -z $(xdotool search --onlyvisible --name "^TQuirn Component Demo\$") ]]; then
  echo "smoke test: the main window closed while the replayed run still waited" >&2
  exit 1
fi
last_click "$visuals" 27 25   # Done
expect_exit
