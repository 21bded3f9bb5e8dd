#!/usr/bin/env bash
# A minimised visualiser under openbox (run it under xvfb-run), which offers a minimise button whatever
# the window's hints ask: a run waits in step mode, the user minimises the visualiser and parses another
# file, whose run must show the visualiser again and wait in it; the user minimises it once more and
# closes the main window, which waits for the runs and so must bring the visualiser back. At the end of
# the nested run the visualiser must come above the main window. Done and OK then end both runs, and
# the program ends with status 0.
# Usage: minimised_visualiser_test.sh QUIRN_DEMO CLOSE_WINDOW SETTLE_WINDOW
set -euo pipefail
demo=$(realpath "$1")
close_window=$(realpath "$2")
settle_window=$(realpath "$3")
# shellcheck source=tests/demo/window_manager.sh
source "$(dirname "$(realpath "$0")")/window_manager.sh"
work=$(mktemp -d)
pid=
wm=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; [[ -n $wm ]] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/files"  # the file list shows this folder: only the file to parse
printf 'a b\r\nc d\r\ne f\r\n' >"$work/files/three.txt"
cd "$work/files"
fail() {
  echo "minimised visualiser test: $*" >&2
  exit 1
}

start_window_manager
QT_QPA_PLATFORM=xcb "$demo" 2>"$work/stderr.txt" &
pid=$!

shown() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
# Waits up to ten seconds for a window of that name to show; prints its id.
await() {
  local id
  for _ in $(seq 100); do
    id=$(shown "$1")
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window \"$1\" showed: $2"
}
# Waits up to ten seconds for the window to be iconified by the window manager.
await_minimised() {
  for _ in $(seq 100); do
    xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN && return 0
    sleep 0.1
  done
  fail "the visualiser was not minimised: $2"
}
visualiser='^Parsing: .*three\.txt$'

main=$(await '^TQuirn Component Demo$' "the main window")
wait_until_managed "$main"
"$settle_window" "$main"
# The stored places of the main window's controls (demo/unit1.cpp): the file list's first row, Show
# Parser, Keep Display and Parse.
xdotool mousemove --window "$main" 296 212 click 1 mousemove --window "$main" 296 234 click 1
"$settle_window" "$main"
# The file list fills in the background: choose the file and Parse until a run shows it.
window=
for _ in $(seq 20); do
  xdotool mousemove --window "$main" 200 82 click 1 mousemove --window "$main" 211 233 click 1
  for _ in $(seq 10); do
    window=$(shown "$visualiser")
    [[ -n $window ]] && break 2
    sleep 0.1
  done
done
[[ -n $window ]] || fail "the first run never showed the visualiser"

xdotool windowminimize "$window"
await_minimised "$window" "before the second Parse"
xdotool mousemove --window "$main" 211 233 click 1
await "$visualiser" "the nested run" >/dev/null

xdotool windowminimize "$window"
await_minimised "$window" "before the close"
"$close_window" "$main"
await "$visualiser" "the close waiting for the runs" >/dev/null
"$settle_window" "$window"

# Resume runs the nested run to its end; once its box is answered, the main window (the box's parent)
# is on top, and the wait at the end of the run must raise the visualiser above it.
box=
for _ in $(seq 10); do
  xdotool mousemove --window "$window" 121 25 click 1  # Resume, once the window manager has placed it
  "$settle_window" "$window"
  box=$(shown '^Information$')
  [[ -n $box ]] && break
done
[[ -n $box ]] || box=$(await '^Information$' "the nested run's box")
xdotool windowactivate --sync "$box" key Return
above=
for _ in $(seq 50); do
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  order=$(for id in $stacking; do printf '%d\n' "$id"; done | grep -n -x -e "$((window))" -e "$((main))" |
    cut -d : -f 2 | tr '\n' ' ')
  [[ $order == "$((main)) $((window)) " ]] && { above=yes; break; }
  sleep 0.1
done
[[ -n $above ]] || fail "the visualiser stays below the main window in the wait at the end of the run"

# Done on each run: the nested run, then the outer one, which goes on to its end and reports its total.
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  if box=$(shown '^Information$') && [[ -n $box ]]; then
    xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
  elif window=$(shown "$visualiser") && [[ -n $window ]]; then
    xdotool mousemove --window "$window" 27 25 click 1 2>/dev/null || true
  fi
  sleep 0.2
done
kill -0 "$pid" 2>/dev/null && fail "quirn-demo still runs after Done, OK and the close"
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || { cat "$work/stderr.txt" >&2; fail "quirn-demo ended with status $status"; }
echo "minimised visualiser test passed"
