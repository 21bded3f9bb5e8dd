#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two line-count floors of bench/compare.sh count what wc -l counts: the one-thread floor, and the
# pread floor at -j 1, 3, 7 and its default, on files that cut across its 1 MB blocks and its parts;
# and the pread floor refuses a bad -j or a file it cannot cut.
# Usage: line_count_floors_test.sh PREAD_FLOOR ONE_THREAD_FLOOR MAKE_SAMPLE_PY
set -euo pipefail
pread_floor=$1
one_floor=$2
make_sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Named files: empty; shorter than the parts of -j 7 and without a final LF; nothing but LFs across
# three 1 MB blocks; generated text with CR LF line ends cut inside a line.
: >"$work/empty"
printf 'a\nb\nc' >"$work/tiny-no-final-lf"
head -c 2100003 /dev/zero | tr '\0' '\n' >"$work/only-lfs"
python3 "$make_sample" 3000001 "$work/sample"

for file in empty tiny-no-final-lf only-lfs sample; do
  expected=$(wc -l <"$work/$file")
  got=$("$one_floor" "$work/$file") || fail "$file: one-thread floor failed"
  [[ $got == "$expected" ]] || fail "$file: one-thread floor counts $got, wc -l $expected"
  for jobs in 1 3 7 default; do
    jobs_args=(-j "$jobs")
    [[ $jobs == default ]] && jobs_args=()
    got=$("$pread_floor" "${jobs_args[@]}" "$work/$file") || fail "$file: pread floor -j $jobs failed"
    [[ $got == "$expected" ]] || fail "$file: pread floor -j $jobs counts $got, wc -l $expected"
  done
done

# Refusals, with the exit status: 64 for usage, 1 for a file that cannot be read in parts.
refusals=(
  "64|-j 0 $work/sample"
  "64|-j 1025 $work/sample"
  "64|-j 2x $work/sample"
  "64|-j -3 $work/sample"
  "64|-j 2"
  "64|"
  "1|$work/missing"
  "1|-j 2 $work"
)
for refusal in "${refusals[@]}"; do
  want=${refusal%%|*}
  read -r -a args <<<"${refusal#*|}"
  status=0
  "$pread_floor" "${args[@]}" >/dev/null 2>&1 || status=$?
  [[ $status == "$want" ]] || fail "pread floor ${args[*]}: exit status $status, expected $want"
done

((failures == 0)) && echo "line-count floors agree with wc -l"
exit $((failures > 0))
