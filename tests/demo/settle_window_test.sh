#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The X tests' settle tool (run it under xvfb-run): it returns at once for a program that handles its
# events, fails for one that handles none (stopped), and returns again once that program goes on.
# Usage: settle_window_test.sh QUIRN_DEMO SETTLE_WINDOW
set -euo pipefail
demo=$1
settle_window=$2
pid=
trap '[[ -n $pid ]] && kill -CONT "$pid" 2>/dev/null && kill "$pid" 2>/dev/null' EXIT

QT_QPA_PLATFORM=xcb "$demo" >/dev/null 2>&1 &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^TQuirn Component Demo$' | head -n 1)
[[ -n $main ]] || { echo "settle test: the main window never showed" >&2; exit 1; }

"$settle_window" "$main" || { echo "settle test: no answer from a running program" >&2; exit 1; }
kill -STOP "$pid"
if "$settle_window" "$main" 1 2>/dev/null; then
  echo "settle test: an answer from a stopped program" >&2
  exit 1
fi
kill -CONT "$pid"
"$settle_window" "$main" || { echo "settle test: no answer once the program went on" >&2; exit 1; }
echo "settle test passed"
