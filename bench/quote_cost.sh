#!/usr/bin/env bash
# What quoted runs open across lines cost on every core: each mode of quirn on two files of the same
# size and lines, one with a lone quote at the start of every 100th line (so that most parts begin
# inside a quoted run) and one with a letter there instead. Paired rounds, the order alternating; each
# row gives the medians of both times and the median of the rounds' ratios (quotes / plain). Output goes
# into a pipe, as a reader's would. Each mode runs at -j 1 too: what the quotes cost a scan on one core,
# which parts on every core cannot take away.
#
# Usage: bench/quote_cost.sh QUIRN [SIZE_BYTES] [ROUNDS] [JOBS]
#   QUIRN_BENCH_DIR keeps the files between runs (default: a temporary directory, removed at the end).
set -euo pipefail

quirn=${1:?usage: quote_cost.sh QUIRN [SIZE_BYTES] [ROUNDS] [JOBS]}
size=${2:-224000000}
rounds=${3:-9}
jobs=${4:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)

dir=${QUIRN_BENCH_DIR:-}
if [ -z "$dir" ]; then
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
if [ ! -f "$dir/quotes-$size.txt" ]; then
  /usr/bin/python3 "$here/make_sample.py" "$size" "$dir/sample-$size.txt"
  /usr/bin/python3 - "$dir" "$size" <<'EOF'
import sys
folder, size = sys.argv[1], sys.argv[2]
lines = open(f"{folder}/sample-{size}.txt", "rb").read().split(b"\n")
for name, mark in (("quotes", b'"'), ("plain", b"x")):
    with open(f"{folder}/{name}-{size}.txt", "wb") as out:
        out.write(b"\n".join(mark + line if i % 100 == 7 else line for i, line in enumerate(lines)))
EOF
  rm -f "$dir/sample-$size.txt"
fi

# Seconds, to the nanosecond, of one run of quirn with the arguments and FILE last, output into a pipe.
run_once() {
  local start end
  start=$(date +%s%N)
  "$quirn" "$@" | cat > /dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '| mode | -j | plain | quotes | quotes / plain |\n|---|---|---|---|---|\n'
modes=("--count -m" "--count -m -p #*" "-m" "--json -m" "-o $dir/out.txt --overwrite -m")
for run in "${modes[@]/#/1 }" "${modes[@]/#/$jobs }"; do
  j=${run%% *} mode=${run#* }
  read -r -a args <<< "$mode"
  plainTimes=() quoteTimes=() ratios=()
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      p=$(run_once "${args[@]}" -j "$j" "$dir/plain-$size.txt")
      q=$(run_once "${args[@]}" -j "$j" "$dir/quotes-$size.txt")
    else
      q=$(run_once "${args[@]}" -j "$j" "$dir/quotes-$size.txt")
      p=$(run_once "${args[@]}" -j "$j" "$dir/plain-$size.txt")
    fi
    plainTimes+=("$p") quoteTimes+=("$q")
    ratios+=("$(awk -v q="$q" -v p="$p" 'BEGIN { printf "%.4f", q / p }')")
  done
  pm=$(printf '%s\n' "${plainTimes[@]}" | median)
  qm=$(printf '%s\n' "${quoteTimes[@]}" | median)
  rm_=$(printf '%s\n' "${ratios[@]}" | median)
  shown=${mode//$dir\//}
  awk -v m="$shown" -v j="$j" -v p="$pm" -v q="$qm" -v r="$rm_" \
    'BEGIN { printf "| %s | %s | %.1f ms | %.1f ms | %.2f |\n", m, j, p / 1000, q / 1000, r }'
done
