#!/usr/bin/env bash
# Soak test on a real X server with a window manager (run it under xvfb-run): quirn-demo gets a random
# sequence of real clicks and keys, on its main window, the visualiser and the message boxes, as an
# impatient person would send them. Then every box is answered and every run ended with Done, the main
# window is closed, and the program must end with status 0 (a sanitizer build ends otherwise when it
# finds a fault). The sequence comes from a seed, printed first: QUIRN_SOAK_SEED=N replays it.
# The pauses between the moves are random, as a person's; every other wait is for a condition.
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

fail() {
  echo "soak test (seed $seed): $*; the events sent:" >&2
  cat "$work/events.txt" >&2
  exit 1
}
note() { echo "$*" >>"$work/events.txt"; }

if command -v openbox >/dev/null; then
  start_window_manager
fi

QT_QPA_PLATFORM=xcb "$demo" 2>"$work/stderr.txt" &
pid=$!
main=
: >"$work/events.txt"
for _ in $(seq 200); do
  main=$(xdotool search --onlyvisible --name '^TQuirn Component Demo$' 2>/dev/null | head -n 1) || true
  [[ -n $main ]] && break
  sleep 0.1
done
[[ -n $main ]] || fail "the main window never showed"
"$settle_window" "$main" || fail "the main window does not answer"

alive() { kill -0 "$pid" 2>/dev/null; }
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
visualiser() { window_named '^(Parsing: .*|TBrell Visuals)$'; }
box() { window_named '^(Information|Error)$'; }

click_at() {
  note "click $1 at $2,$3"
  xdotool mousemove --window "$1" "$2" "$3" click 1 2>/dev/null || true
}

# One random move of the user. The main window's points are its stored controls (see demo/unit1.cpp),
# the visualiser's its five toolbar buttons and its two tabs.
random_event() {
  local roll=$((RANDOM % 100)) target
  if ((roll < 40)); then
    local points=("200 82" "200 95" "200 108" "211 233" "211 233" "296 212" "296 234" "60 90")
    read -r x y <<<"${points[RANDOM % ${#points[@]}]}"
    click_at "$main" "$x" "$y"
  elif ((roll < 70)); then
    target=$(visualiser)
    [[ -n $target ]] || return 0
    local lefts=(3 50 97 144 191)
    if ((RANDOM % 8 == 0)); then
      click_at "$target" $((20 + (RANDOM % 2) * 45)) 62  # a tab: "&Input" or "&Output"
    else
      click_at "$target" $((${lefts[RANDOM % 5]} + 24)) 25
    fi
  elif ((roll < 95)); then
    local keys=(Tab Tab space space Return Down Up Escape alt+p alt+s alt+r shift+Tab)
    local key=${keys[RANDOM % ${#keys[@]}]}
    note "key $key"
    xdotool key "$key" 2>/dev/null || true
  else
    note "close the main window"
    "$close_window" "$main" || true  # takes effect once no run is left
  fi
}

for _ in $(seq "$events"); do
  alive || break
  random_event
  sleep "0.0$((RANDOM % 9 + 1))"
done

# Ends whatever is left: answers the boxes and clicks Done while a visualiser shows its toolbar. A run
# without the toolbar ends by itself.
for _ in $(seq 300); do
  alive || break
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
  "$close_window" "$main"
  for _ in $(seq 100); do
    alive || break
    sleep 0.1
  done
  alive && fail "quirn-demo still runs after its main window was closed"
fi
status=0
wait "$pid" || status=$?
pid=
if [[ $status -ne 0 ]]; then
  cat "$work/stderr.txt" >&2
  fail "quirn-demo ended with status $status"
fi
echo "soak test passed"
