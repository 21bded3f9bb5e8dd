# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the X tests that run under a window manager.

# Starts openbox and waits up to 60 seconds (a loaded machine starts it slowly) until it manages the
# screen (it names itself on the root window); leaves its process id in wm.
start_window_manager() {
  openbox >/dev/null 2>&1 &
  # shellcheck disable=SC2034 # the sourcing script kills it on exit
  wm=$!
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "openbox did not start managing the screen" >&2
  return 1
}

# Waits up to 20 seconds until the window manager manages the window (it has set the actions it allows).
wait_until_managed() {
  for _ in $(seq 200); do
    xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q ' = ' && return 0
    sleep 0.1
  done
  echo "the window manager never managed window $1" >&2
  return 1
}
