#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Parse clicked fast during runs, on a real X server with a window manager (run it under xvfb-run):
# quirn-demo gets CLICKS clicks on Parse, 30 ms apart, with Show Parser ticked, on a text file of
# MEGABYTES MB, while every message box is answered as it shows. Clicks during a run start runs inside
# it; the program must survive them all without piling up threads, and end once its main window is
# closed. Prints the figures: the most threads seen, the peak resident memory and the time from the
# close to the program's end.
# Usage: parse_clicks_test.sh QUIRN_DEMO CLOSE_WINDOW SETTLE_WINDOW [CLICKS [MEGABYTES]]
set -euo pipefail
demo=$(realpath "$1")
close_window=$(realpath "$2")
settle_window=$(realpath "$3")
clicks=${4:-1500}
megabytes=${5:-30}
# shellcheck source=tests/demo/window_manager.sh
source "$(dirname "$(realpath "$0")")/window_manager.sh"

work=$(mktemp -d)
pid=
wm=
answerer=
cleanup() {
  [[ -n $answerer ]] && kill "$answerer" 2>/dev/null
  [[ -n $pid ]] && kill "$pid" 2>/dev/null
  [[ -n $wm ]] && kill "$wm" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "parse clicks test: $*" >&2
  [[ -f $work/stderr.txt ]] && cat "$work/stderr.txt" >&2
  exit 1
}

line='a line of words, with "a quoted run" and more words after it'
mkdir "$work/files"  # the file list shows this folder: only the file to parse
head -c $((megabytes << 20)) < <(yes "$line") >"$work/files/big.txt"
cd "$work/files"

start_window_manager

QT_QPA_PLATFORM=xcb "$demo" 2>"$work/stderr.txt" &
pid=$!
main=
for _ in $(seq 200); do
  main=$(xdotool search --onlyvisible --name '^TQuirn Component Demo$' 2>/dev/null | head -n 1) || true
  [[ -n $main ]] && break
  sleep 0.1
done
[[ -n $main ]] || fail "the main window never showed"
wait_until_managed "$main"
"$settle_window" "$main"

alive() { kill -0 "$pid" 2>/dev/null; }
# The program's own threads, named after it: Qt's pooled threads (which draw large images and go when
# idle), its X event reader and its D-Bus thread carry names of their own.
threads() { cat "/proc/$pid/task/"*/comm 2>/dev/null | grep -c '^quirn-demo$' || true; }
all_threads() { find "/proc/$pid/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
status_kb() { sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$pid/status" 2>/dev/null; }
box() { xdotool search --onlyvisible --name '^(Information|Error)$' 2>/dev/null | head -n 1 || true; }

# The stored places of the main window's controls (demo/unit1.cpp): the file list's first row, Show
# Parser, Parse.
xdotool mousemove --window "$main" 200 82 click 1 mousemove --window "$main" 296 212 click 1
"$settle_window" "$main"
idle_threads=$(threads)
: >"$work/boxes.txt"

# Answers every box as it shows, as the person clicking would, and notes the threads meanwhile.
(
  while alive; do
    target=$(box)
    if [[ -n $target ]]; then
      # A box may go before it is activated, and a wait for that activation would never end.
      timeout 2 xdotool windowactivate --sync "$target" key Return 2>/dev/null && echo >>"$work/boxes.txt"
    fi
    echo "$(threads) $(all_threads)" >>"$work/figures.txt"
    sleep 0.1
  done
) &
answerer=$!

xdotool mousemove --window "$main" 211 233
for ((n = 0; n < clicks; n += 50)); do
  alive || fail "quirn-demo died after $n clicks"
  xdotool mousemove --window "$main" 211 233 click --repeat 50 --delay 30 1
done
alive || fail "quirn-demo died during the clicks"
rss_after_clicks=$(status_kb VmRSS)
peak_rss=$(status_kb VmHWM)

start=$(date +%s%N)
"$close_window" "$main"
for _ in $(seq 1200); do
  alive || break
  sleep 0.1
done
alive && fail "quirn-demo still runs 120 s after its main window was closed"
end=$(date +%s%N)
peak_threads=$(cut -d ' ' -f 1 "$work/figures.txt" | sort -n | tail -n 1)
peak_all_threads=$(cut -d ' ' -f 2 "$work/figures.txt" | sort -n | tail -n 1)
boxes=$(wc -l <"$work/boxes.txt")
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || fail "quirn-demo ended with status $status"
kill "$answerer" 2>/dev/null || true
wait "$answerer" 2>/dev/null || true
answerer=

echo "parse clicks: $clicks clicks on a $megabytes MB file; $boxes boxes answered"
echo "threads: $idle_threads of the program's own before the clicks, at most $peak_threads during them" \
  "(at most $peak_all_threads with Qt's)"
echo "memory: $rss_after_clicks kB resident after the clicks, at most $peak_rss kB"
echo "close: the program ended $(((end - start) / 1000000)) ms after its main window was closed"
# A run reads ahead on a thread of its own, and a run nested in it reads on the GUI thread.
((peak_threads <= idle_threads + 1)) || fail "$peak_threads threads during the clicks, $idle_threads before"
echo "parse clicks test passed"
