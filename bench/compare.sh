#!/usr/bin/env bash
# Times `quirn --count` against `wc -w` and mawk on a generated 100 MB text, alternating the three
# commands round by round, and measures quirn's peak memory on 10 MB and 100 MB (and 1 GB with
# QUIRN_BENCH_1GB=1). The quirn to time is $QUIRN, else build/default/cli/quirn.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quirn=${QUIRN:-$here/../build/default/cli/quirn}
rounds=${QUIRN_BENCH_ROUNDS:-10}
if [[ ! -x $quirn ]]; then
  echo "compare.sh: no quirn at $quirn; build it first or set QUIRN" >&2
  exit 1
fi
for tool in hyperfine mawk wc python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Generating samples in $work ..."
python3 "$here/make_sample.py" 10000000 "$work/sample-10M.txt"
python3 "$here/make_sample.py" 100000000 "$work/sample-100M.txt"
sample=$work/sample-100M.txt

echo "Token counts (quoted phrases count as one token for quirn -m, so the numbers differ):"
echo "  quirn: $("$quirn" --count -F ' ,' -m "$sample")"
echo "  wc -w: $(wc -w <"$sample")"
echo "  mawk:  $(mawk -F '[ ,]+' '{n+=NF} END {print n}' "$sample")"

# One hyperfine call per round with one run of each command, so the commands alternate.
for ((round = 1; round <= rounds; round++)); do
  warmup=0
  ((round == 1)) && warmup=1
  hyperfine -N --style none --warmup "$warmup" --runs 1 --export-json "$work/round-$round.json" \
    -n quirn "$quirn --count -F ' ,' -m $sample" \
    -n wc "wc -w $sample" \
    -n mawk "mawk -F '[ ,]+' '{n+=NF} END {print n}' $sample" >/dev/null 2>&1
done

python3 - "$work" "$rounds" "$(stat -c %s "$sample")" <<'PY'
import json, statistics, sys
work, rounds, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
times = {}
for r in range(1, rounds + 1):
    for result in json.load(open(f"{work}/round-{r}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(values) for name, values in times.items()}
print(f"Median of {rounds} alternating runs on {size / 1e6:.0f} MB:")
for name in ("quirn", "wc", "mawk"):
    print(f"  {name:6} {median[name] * 1000:8.1f} ms  {size / median[name] / 1e6:7.0f} MB/s")
print(f"  quirn is {median['wc'] / median['quirn']:.2f} times as fast as wc -w (goal 6)")
print(f"  quirn is {median['mawk'] / median['quirn']:.2f} times as fast as mawk (goal 10)")
PY

# Peak resident memory in KiB of one counting run.
peak_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M "$quirn" --count -F ' ,' -m "$1" 2>&1 >/dev/null | tail -n 1
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$quirn" --count -F ' ,' -m "$1"
  fi
}
samples=("$work/sample-10M.txt" "$sample")
if [[ ${QUIRN_BENCH_1GB:-0} == 1 ]]; then
  python3 "$here/make_sample.py" 1000000000 "$work/sample-1G.txt"
  samples+=("$work/sample-1G.txt")
fi
echo "Peak memory of quirn --count:"
for file in "${samples[@]}"; do
  echo "  $(basename "$file"): $(peak_kib "$file") KiB"
done
