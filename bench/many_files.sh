#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `quirn --count -r DIR` on a directory of many small files (10,000 of 10 KB, cut from the
# generated sample at line ends) beside a shell loop of `quirn --count` on each file, `wc -w` on them and
# `rg --count-matches '\S+'`, at the default --jobs and at -j 2, alternating the commands round by
# round; prints the medians of the per-round ratios. With QUIRN_BEFORE set to another build of quirn, it
# also times -j 1 on one 100 MB file in both, to show that a single scan is no slower, and it reports
# the peak memory of the walk. The quirn to time is $QUIRN, else build/default/cli/quirn.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quirn=${QUIRN:-$here/../build/default/cli/quirn}
before=${QUIRN_BEFORE:-}
rounds=${QUIRN_BENCH_ROUNDS:-5}
for tool in hyperfine rg wc split python3; do
  command -v "$tool" >/dev/null || { echo "many_files.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_sample.py" 100000000 "$work/sample.txt"
mkdir "$work/dir"
# 10 KB pieces, cut at line ends: about 10,000 files.
split -C 10240 -a 5 -d "$work/sample.txt" "$work/dir/f"
dir=$work/dir
echo "$(find "$dir" -type f | wc -l) files, $(du -sb "$dir" | cut -f1) bytes in $dir; $(nproc) cores usable"

commands=(
  -n "quirn -r" "$quirn --count -r $dir"
  -n "quirn -r -j 2" "$quirn --count -r -j 2 $dir"
  -n "loop" "bash -c 'for f in $dir/*; do $quirn --count \"\$f\"; done'"
  -n "wc -w" "bash -c 'wc -w $dir/*'"
  -n "rg" "rg --count-matches '\\S+' $dir"
  -n "rg -j 2" "rg -j 2 --count-matches '\\S+' $dir"
)
if [[ -n $before ]]; then
  commands+=(-n "before count" "$before --count -F ' ,' -m $work/sample.txt"
             -n "after count" "$quirn -j 1 --count -F ' ,' -m $work/sample.txt"
             -n "before lines" "$before -F ' ,' $work/sample.txt"
             -n "after lines" "$quirn -j 1 -F ' ,' $work/sample.txt"
             -n "before json" "$before -F ' ,' --json $work/sample.txt"
             -n "after json" "$quirn -j 1 -F ' ,' --json $work/sample.txt")
fi
for ((round = 1; round <= rounds; round++)); do
  hyperfine -N --style none --warmup $((round == 1)) --runs 1 --export-json "$work/round-$round.json" \
    "${commands[@]}" >/dev/null 2>&1
done

python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
rows = []
for r in range(1, rounds + 1):
    rows.append({res["command"]: res["times"][0] for res in json.load(open(f"{work}/round-{r}.json"))["results"]})
def med(name): return statistics.median(row[name] for row in rows)
def ratio(a, b): return statistics.median(row[a] / row[b] for row in rows)
print(f"Medians of {rounds} alternating rounds (ratios: medians of the per-round ratios):")
print("| quirn | time | loop of quirn --count | wc -w | rg --count-matches '\\S+' (same -j) |")
print("|---|---|---|---|---|")
for q, rg in (("quirn -r", "rg"), ("quirn -r -j 2", "rg -j 2")):
    print(f"| {q} | {med(q) * 1000:.1f} ms | {med('loop') * 1000:.0f} ms ({ratio('loop', q):.1f}x) "
          f"| {med('wc -w') * 1000:.1f} ms ({ratio('wc -w', q):.2f}x) | {med(rg) * 1000:.1f} ms ({ratio(rg, q):.2f}x) |")
if "before count" in rows[0]:
    print("| -j 1 on 100 MB | before | after | after / before |")
    print("|---|---|---|---|")
    for mode in ("count", "lines", "json"):
        print(f"| {mode} | {med('before ' + mode) * 1000:.1f} ms | {med('after ' + mode) * 1000:.1f} ms "
              f"| {ratio('after ' + mode, 'before ' + mode):.3f} |")
PY

if [[ -x /usr/bin/time ]]; then
  for jobs in 1 2 "$(nproc)"; do
    echo "peak memory of quirn --count -r -j $jobs: $(/usr/bin/time -f %M "$quirn" --count -r -j "$jobs" "$dir" 2>&1 >/dev/null | tail -n 1) KiB"
  done
  echo "peak memory of quirn -r (lines) -j $(nproc): $(/usr/bin/time -f %M "$quirn" -r "$dir" 2>&1 >/dev/null | tail -n 1) KiB"
fi
