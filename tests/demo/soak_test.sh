#!/usr/bin/env bash
# Soak test on a real X server with a window manager (run it under xvfb-run): quirn-demo gets a random
# sequence of real clicks and keys, as an impatient person would send them: clicks on its controls and
# anywhere in its main window, the visualiser and the message boxes, bursts of Parse clicks while runs
# go on, minimising and restoring either window, and asking the main window to close. A close ends the
# program once no run is left; it must then end with status 0 (a sanitizer build ends otherwise when it
# finds a fault), and is started again for the events still to come. At the end every box is answered,
# every run ended with Done and the main window closed, and the program must end with status 0. The
# sequence comes from a seed, printed first: QUIRN_SOAK_SEED=N replays it. The pauses between the moves
# are random, as a person's; every other wait is for a condition.
# Usage: soak_test.sh QUIRN_DEMO CLOSE_WINDOW SETTLE_WINDOW [EVENTS]   (QUIRN_SOAK_EVENTS also sets the
# count)
set -euo pipefail
demo=$(realpath "$1")
close_window=$(realpath "$2")
settle_window=$(realpath "$3")
events=${4:-${QUIRN_SOAK_EVENTS:-40}}
# shellcheck source=tests/demo/window_manager.sh
source "$(dirname "$0")/window_manager.sh"
seed=${QUIRN_SOAK_SEED:-$((SRANDOM % 1000000))}
echo "soak test: seed $seed, $events events (replay with QUIRN_SOAK_SEED=$seed)"
RANDOM=$seed  # from here on, $RANDOM gives the same sequence for the same seed

work=$(mktemp -d)
pid=
wm=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; [[ -n $wm ]] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
printf 'one two, three\r\n' >"$work/a-one.txt"
printf 'a b\r\nc d\r\ne "f g"\r\n' >"$work/b-three.txt"
for n in $(seq 3000); do printf 'line %d, with "a quoted run" and more words\r\n' "$n"; done >"$work/c-long.txt"
cd "$work"

: >"$work/events.txt"
fail() {
  echo "soak test (seed $seed): $*; the events sent:" >&2
  cat "$work/events.txt" >&2
  exit 1
}
note() { echo "$*" >>"$work/events.txt"; }

if command -v openbox >/dev/null; then
  start_window_manager
fi

alive() { [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; }
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
visualiser() { window_named '^(Parsing: .*|TBrell Visuals)$'; }
box() { window_named '^(Information|Error)$'; }

starts=0
main=
start_demo() {
  QT_QPA_PLATFORM=xcb "$demo" 2>>"$work/stderr.txt" &
  pid=$!
  starts=$((starts + 1))
  note "start the program (start $starts)"
  main=
  for _ in $(seq 200); do
    main=$(window_named '^TQuirn Component Demo$')
    [[ -n $main ]] && break
    sleep 0.1
  done
  [[ -n $main ]] || fail "the main window never showed"
  "$settle_window" "$main" || fail "the main window does not answer"
}

# The program has ended (after a close): it must have ended well.
expect_clean_end() {
  local status=0
  wait "$pid" || status=$?
  pid=
  if [[ $status -ne 0 ]]; then
    cat "$work/stderr.txt" >&2
    fail "quirn-demo ended with status $status"
  fi
}

click_at() {
  note "click $1 at $2,$3"
  xdotool mousemove --window "$1" "$2" "$3" click 1 2>/dev/null || true
}

# A click anywhere inside the window, frame excluded.
click_anywhere() {
  local geometry width height
  geometry=$(xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: //p') || true
  [[ $geometry =~ ^([0-9]+)x([0-9]+)$ ]] || return 0
  width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
  click_at "$1" $((RANDOM % width)) $((RANDOM % height))
}

# Parse clicked again and again, 20 to 50 ms apart, as a person hammering the button while runs go on.
parse_burst() {
  local count=$((RANDOM % 12 + 3))
  note "burst of $count Parse clicks"
  for _ in $(seq "$count"); do
    xdotool mousemove --window "$main" 211 233 click 1 2>/dev/null || true
    sleep "0.0$((RANDOM % 4 + 2))"
  done
}

minimise_and_restore() {
  local target=$1
  [[ -n $target ]] || return 0
  note "minimise $target"
  xdotool windowminimize "$target" 2>/dev/null || true
  sleep "0.$((RANDOM % 5 + 1))"
  note "restore $target"
  xdotool windowactivate "$target" 2>/dev/null || true
}

# Brings back every window of the program that is minimised.
restore_minimised() {
  local id
  for id in $(xdotool search --name '^(TQuirn Component Demo|Parsing: .*|TBrell Visuals|Information|Error)$' \
    2>/dev/null); do
    if xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'Iconic'; then
      note "restore $id"
      xdotool windowactivate "$id" 2>/dev/null || true
    fi
  done
}

# One random move of the user. The main window's points are its stored controls (see demo/unit1.cpp),
# the visualiser's its five toolbar buttons and its two tabs.
random_event() {
  local roll=$((RANDOM % 100)) target
  if ((roll < 30)); then
    local points=("200 82" "200 95" "200 108" "211 233" "211 233" "296 212" "296 234" "60 90")
    read -r x y <<<"${points[RANDOM % ${#points[@]}]}"
    click_at "$main" "$x" "$y"
  elif ((roll < 52)); then
    target=$(visualiser)
    [[ -n $target ]] || return 0
    local lefts=(3 50 97 144 191)
    if ((RANDOM % 8 == 0)); then
      click_at "$target" $((20 + (RANDOM % 2) * 45)) 62  # a tab: "&Input" or "&Output"
    else
      click_at "$target" $((${lefts[RANDOM % 5]} + 24)) 25
    fi
  elif ((roll < 62)); then
    target=$(visualiser)
    click_anywhere "${target:-$main}"
    if ((RANDOM % 2 == 0)); then click_anywhere "$main"; fi
  elif ((roll < 82)); then
    local keys=(Tab Tab space space Return Return KP_Enter Down Up Escape alt+p alt+s alt+r shift+Tab)
    local key=${keys[RANDOM % ${#keys[@]}]}
    note "key $key"
    xdotool key "$key" 2>/dev/null || true
  elif ((roll < 88)); then
    parse_burst
  elif ((roll < 95)); then
    if ((RANDOM % 2 == 0)); then minimise_and_restore "$main"; else minimise_and_restore "$(visualiser)"; fi
  else
    note "close the main window"
    "$close_window" "$main" || true  # takes effect once no run is left
    for _ in $(seq 10); do
      alive || break
      sleep 0.1
    done
  fi
}

start_demo
for _ in $(seq "$events"); do
  if ! alive; then  # closed by the user's close once its runs were over
    note "the program ended"
    expect_clean_end
    start_demo
  fi
  random_event
  sleep "0.0$((RANDOM % 9 + 1))"
done

# Ends whatever is left: brings back any minimised window, answers the boxes and clicks Done while a
# visualiser shows its toolbar. A run without the toolbar ends by itself.
for _ in $(seq 300); do
  alive || break
  restore_minimised
  if target=$(box) && [[ -n $target ]]; then
    xdotool windowactivate --sync "$target" key Return 2>/dev/null || true
  elif target=$(visualiser) && [[ -n $target ]]; then
    click_at "$target" 27 25
  else
    break
  fi
  sleep 0.1
done

if alive; then
  [[ -z $(box) && -z $(visualiser) ]] || fail "a box or the visualiser is still up after every run was ended"
  note "close the main window, the last event"
  "$close_window" "$main"
  for _ in $(seq 100); do
    alive || break
    sleep 0.1
  done
  alive && fail "quirn-demo still runs after its main window was closed"
fi
if [[ -n $pid ]]; then expect_clean_end; fi
echo "soak test passed: $events events, the program started $starts times"
