#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Side by side on the generated 100 MB sample, alternating round by round: a free run with the
# visualiser shown (offscreen), the same run with Visuals clear in a Qt program (pump installed) and
# headless (no pump, as every run was before the visualiser existed); then the CPU time of 5 s in a
# step wait and 5 s in the end-of-run wait. "idle-pump" installs a pump that dispatches nothing: what the
# component's own pump points cost. The program is $QUIRN_VISUALS_BENCH, else the default build's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=${QUIRN_VISUALS_BENCH:-$here/../build/default/bench/quirn_visuals_bench}
rounds=${QUIRN_BENCH_ROUNDS:-7}
[[ -x $bench ]] || { echo "visuals_bench.sh: no $bench; build it first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_sample.py" 100000000 "$work/sample-100M.txt"
for ((round = 1; round <= rounds; round++)); do
  for mode in shown pumped idle-pump headless; do
    "$bench" "$mode" "$work/sample-100M.txt" 2>/dev/null >> "$work/runs.txt"
  done
done
python3 - "$work/runs.txt" "$rounds" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    mode, *fields = line.split()
    runs.setdefault(mode, []).append(dict(f.split("=") for f in fields))
def median(mode, key):
    return statistics.median(float(r[key]) for r in runs[mode])
print(f"Medians of {sys.argv[2]} alternating runs, 100 MB sample ({runs['shown'][0]['lines']} lines):")
for mode in ("shown", "pumped", "idle-pump", "headless"):
    print(f"  {mode:9} {median(mode, 'seconds') * 1000:8.1f} ms  {median(mode, 'lines/s'):12,.0f} lines/s")
print(f"  shown: {median('shown', 'paints/s'):.0f} paints/s, longest gap between 10 ms timer ticks "
      f"{median('shown', 'longest-gap-ms'):.0f} ms (goal: 20,000 lines/s at display rate)")
print(f"  Visuals clear in a Qt program / headless: {median('pumped', 'seconds') / median('headless', 'seconds'):.2f}")
PY
"$bench" waits "$work/sample-100M.txt" 2>/dev/null
