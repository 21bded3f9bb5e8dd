#!/usr/bin/env bash
# What each window asks the window manager for, read with xprop under openbox (run it under xvfb-run):
# the main window, fixed in size, may be minimised, moved and closed but not maximised or resized; the
# visualiser offers no system menu, minimise, maximise or close box and may be moved and resized. The
# Motif hints carry the request; _NET_WM_ALLOWED_ACTIONS is what openbox then allows. Openbox keeps its
# minimise, maximise and close buttons whatever the Motif hints say, so those are checked in the hints.
# Usage: window_hints_test.sh QUIRN_DEMO SETTLE_WINDOW
set -euo pipefail
demo=$(realpath "$1")
settle_window=$(realpath "$2")
# shellcheck source=tests/demo/window_manager.sh
source "$(dirname "$0")/window_manager.sh"
work=$(mktemp -d)
pid=
wm=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; [[ -n $wm ]] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
printf 'a b\r\nc d\r\n' >"$work/two.txt"
cd "$work"
start_window_manager
QT_QPA_PLATFORM=xcb "$demo" 2>/dev/null &
pid=$!

find_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "window hints test: no window \"$1\"" >&2
  return 1
}
failures=0
# expect WINDOW WHAT PROPERTY_LINE_PATTERN present|absent
expect() {
  local line
  line=$(xprop -id "$1" "$3" 2>/dev/null || true)
  if { [[ $5 == present ]] && [[ ! $line =~ $4 ]]; } || { [[ $5 == absent ]] && [[ $line =~ $4 ]]; }; then
    echo "FAIL $2: $4 $5 in: $line"
    failures=$((failures + 1))
  else
    echo "ok   $2"
  fi
}
# The Motif hints as flags, functions, decorations in decimal. xprop writes them in hex ("0x3, 0x2c,
# ..."); the shell reads that itself, as awk dialects disagree on hex.
motif() {
  local hints
  hints=$(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.* = //p' | tr -d ' ')
  local -a field
  IFS=, read -r -a field <<<"$hints"
  echo $((field[0])) $((field[1])) $((field[2]))
}
bit() { (($1 & $2)) && echo 1 || echo 0; }
expect_motif() {  # WINDOW NAME FUNCTIONS_EXPECTED(list of name=0|1)
  local window=$1 name=$2
  shift 2
  read -r flags functions decorations < <(motif "$window")
  local -A value=([functions-flag]=$(bit "$flags" 1) [resize]=$(bit "$functions" 2) [move]=$(bit "$functions" 4)
    [minimise]=$(bit "$functions" 8) [maximise]=$(bit "$functions" 16) [close]=$(bit "$functions" 32)
    [menu-box]=$(bit "$decorations" 16) [maximise-box]=$(bit "$decorations" 64))
  for want in "$@"; do
    if [[ ${value[${want%=*}]} != "${want#*=}" ]]; then
      echo "FAIL $name: Motif hints $flags,$functions,$decorations, expected $want"
      failures=$((failures + 1))
    else
      echo "ok   $name: $want"
    fi
  done
}

main=$(find_window '^TQuirn Component Demo$')
wait_until_managed "$main"
"$settle_window" "$main"
expect_motif "$main" "main window" functions-flag=1 minimise=1 close=1 move=1 maximise=0 maximise-box=0
expect "$main" "main window: openbox allows no maximise" _NET_WM_ALLOWED_ACTIONS MAXIMIZE absent
expect "$main" "main window: openbox allows no resize" _NET_WM_ALLOWED_ACTIONS RESIZE absent
expect "$main" "main window: openbox allows minimise" _NET_WM_ALLOWED_ACTIONS MINIMIZE present
expect "$main" "main window: openbox allows close" _NET_WM_ALLOWED_ACTIONS CLOSE present

# Clicks a point of the main window and waits until the program has handled the click.
click() {
  xdotool mousemove --window "$main" "$1" "$2" click 1
  "$settle_window" "$main"
}
click 200 82   # two.txt
click 296 212  # Show Parser
click 296 234  # Keep Display
click 211 233  # Parse: the run waits in step mode
visuals=$(find_window '^Parsing: ')
wait_until_managed "$visuals"
"$settle_window" "$visuals"
expect_motif "$visuals" "visualiser" functions-flag=1 move=1 resize=1 minimise=0 maximise=0 close=0 menu-box=0
expect "$visuals" "visualiser: openbox allows moving" _NET_WM_ALLOWED_ACTIONS MOVE present
expect "$visuals" "visualiser: openbox allows resizing" _NET_WM_ALLOWED_ACTIONS RESIZE present
exit $((failures > 0))
