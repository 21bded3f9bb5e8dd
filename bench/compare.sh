#!/usr/bin/env bash
# Times quirn beside its peers and floors, alternating the commands round by round (one hyperfine call per
# round, one run of each command), and prints medians:
# - every mode (counts, pattern counts, lines, output file, JSON Lines, and each through pipes) on a
#   generated 100 MB text beside its nearest peer, and count beside the floor of one core
#   (quirn_line_count_floor: one thread reading the file in 1 MB blocks, counting line ends with AVX2);
# - one large file on several cores: count, pattern, lines, JSON, -o FILE and quirn | cat at -j 1, -j 2
#   and the default (every core of the affinity mask) on the 100 MB text (and on 1 GB with
#   QUIRN_BENCH_1GB=1), each beside the floor of its kind: the counts beside quirn_pread_line_count_floor
#   at the same -j (N threads, each reading its own part of the file with pread), lines and JSON beside
#   wc -l, -o beside cat FILE > OUT and the pipe beside cat FILE | cat;
# - 10,000 files of 10 KB (the 100 MB sample cut at line ends) with quirn -r at the default -j and -j 2
#   beside wc -w and rg (bench/many_files.sh has the shell loop and the memory of that walk);
# - many files and start-up, into cat: 10,000 files of 110 bytes and of 10 KB at -j 1 and on every core
#   beside rg, and a count of an empty file beside wc;
# - quirn's peak memory in every mode on 10 MB and 100 MB (and 1 GB), and for count, lines and JSON at
#   -j 1, 4 and every core.
# Rates are in MB/s or GB/s of the input. The quirn to time is $QUIRN, else build/default/cli/quirn;
# QUIRN_BENCH_ROUNDS sets the rounds (10).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
quirn=${QUIRN:-$here/../build/default/cli/quirn}
floor=${QUIRN_FLOOR:-$here/../build/default/bench/quirn_line_count_floor}
pread_floor=${QUIRN_PREAD_FLOOR:-$here/../build/default/bench/quirn_pread_line_count_floor}
rounds=${QUIRN_BENCH_ROUNDS:-10}
if [[ ! -x $quirn ]]; then
  echo "compare.sh: no quirn at $quirn; build it first or set QUIRN" >&2
  exit 1
fi
if [[ ! -x $floor ]]; then
  echo "compare.sh: no floor program at $floor; build the default preset or set QUIRN_FLOOR" >&2
  exit 1
fi
if [[ ! -x $pread_floor ]]; then
  echo "compare.sh: no floor program at $pread_floor; build the default preset or set QUIRN_PREAD_FLOOR" >&2
  exit 1
fi
for tool in hyperfine mawk wc rg split cat nproc python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Generating samples in $work ..."
python3 "$here/make_sample.py" 10000000 "$work/sample-10M.txt"
python3 "$here/make_sample.py" 100000000 "$work/sample-100M.txt"
sample=$work/sample-100M.txt
# The samples of the -j rows, by name.
declare -A big_samples=([100M]=$sample)
big_names=(100M)
if [[ ${QUIRN_BENCH_1GB:-0} == 1 ]]; then
  python3 "$here/make_sample.py" 1000000000 "$work/sample-1G.txt"
  big_samples[1G]=$work/sample-1G.txt
  big_names+=(1G)
fi
cores=$(nproc)  # the cores of the affinity mask, as quirn's default -j
mkdir "$work/many"
split -C 10240 -a 5 -d "$sample" "$work/many/f"

echo "Token counts (quoted phrases count as one token for quirn -m, so the numbers differ):"
echo "  quirn: $("$quirn" --count -F ' ,' -m "$sample")"
echo "  wc -w: $(wc -w <"$sample")"
echo "  mawk:  $(mawk -F '[ ,]+' '{n+=NF} END {print n}' "$sample")"
# The floors must count what wc -l counts, or their times say nothing.
for name in "${big_names[@]}"; do
  file=${big_samples[$name]}
  expected=$(wc -l <"$file")
  counts=("$("$floor" "$file")")
  report="Line counts of $name: wc -l $expected, floor ${counts[0]}"
  for jobs in 1 2 "$cores"; do
    counts+=("$("$pread_floor" -j "$jobs" "$file")")
    report+=", pread floor -j $jobs ${counts[-1]}"
  done
  echo "$report"
  for count in "${counts[@]}"; do
    [[ $count == "$expected" ]] || { echo "compare.sh: a floor disagrees with wc -l on $name" >&2; exit 1; }
  done
done

# Each mode of quirn beside its nearest peer, and the same run through pipes: reading standard input
# from cat, and (for the modes that print) printing into cat. One hyperfine call per round with one run of
# each command, so the commands alternate. hyperfine sends every command's standard output to /dev/null;
# the pipe runs go through bash, which adds its start (about a millisecond) to them.
out=$work/out.txt
modes=(count count-m pattern literal lines output json)
declare -A quirn_args peer_cmd peer_name prints
quirn_args[count]="--count"
peer_name[count]="wc -w"
peer_cmd[count]="wc -w $sample"
quirn_args[count-m]="--count -F ' ,' -m"
peer_name[count-m]="wc -w"
peer_cmd[count-m]="wc -w $sample"
quirn_args[pattern]="--count -F ' ,' -p '#*'"
peer_name[pattern]="mawk counting matches"
peer_cmd[pattern]="mawk -F '[ ,]+' '{for (i = 1; i <= NF; i++) if (\$i ~ /^[0-9]/) n++} END {print n}' $sample"
# The tokens that "*ing" matches: no "i" before the final "ing" (a "*" stops at the first "i").
quirn_args[literal]="--count -F ' ,' -p '*ing'"
peer_name[literal]="rg -P --count-matches"
peer_cmd[literal]="rg -P --count-matches '(?<![^ ,\\r\\n])[^ ,\\r\\ni]*ing(?![^ ,\\r\\n])' $sample"
quirn_args[lines]="-F ' ,'"
peer_name[lines]="mawk joining fields"
peer_cmd[lines]="mawk -F '[ ,]+' -v OFS=, '{\$1 = \$1; print}' $sample"
prints[lines]=1
quirn_args[output]="-F ' ,' -o $out --overwrite"
peer_name[output]="mawk writing a file"
peer_cmd[output]="mawk -F '[ ,]+' -v OFS=, '{\$1 = \$1; print > \"$out.mawk\"}' $sample"
quirn_args[json]="-F ' ,' --json"
peer_name[json]="wc -l (a floor: no JSON peer)"
peer_cmd[json]="wc -l $sample"
prints[json]=1

# One large file on several cores: each mode at -j 1, -j 2 and the default, named "j SAMPLE MODE JOBS",
# and its floor, named "j SAMPLE PEER" ("floor JOBS" for the counts, which take the floor at the same -j).
job_counts=(1 2 default)
job_modes=(count pattern lines json output pipe)
declare -A job_args=([count]="--count" [pattern]="--count -F ' ,' -p '#*'" [lines]="-F ' ,'"
                     [json]="--json -F ' ,'" [output]="-F ' ,' -o $out --overwrite")
job_commands=()
for name in "${big_names[@]}"; do
  file=${big_samples[$name]}
  for jobs in "${job_counts[@]}"; do
    jobs_arg="-j $jobs "
    [[ $jobs == default ]] && jobs_arg=""
    for mode in "${job_modes[@]}"; do
      if [[ $mode == pipe ]]; then
        command="bash -c \"$quirn $jobs_arg-F ' ,' $file | cat >/dev/null\""
      else
        command="$quirn $jobs_arg${job_args[$mode]} $file"
      fi
      job_commands+=(-n "j $name $mode $jobs" "$command")
    done
    job_commands+=(-n "j $name floor $jobs" "$pread_floor $jobs_arg$file")
  done
  job_commands+=(-n "j $name wc -l" "wc -l $file" -n "j $name cat > OUT" "bash -c 'cat $file > $out.cat'"
                 -n "j $name cat | cat" "bash -c 'cat $file | cat >/dev/null'")
done

# Many small files and start-up, in a hyperfine call of their own each round that feeds every output
# through a pipe (rg notices /dev/null): 10,000 files of 110 bytes and the 10,000 of 10 KB above, at -j 1
# and on every core, beside rg; and a count of an empty file beside wc.
mkdir "$work/tiny"
python3 - "$work/tiny" <<'PY'
import sys
line = "alpha beta, gamma delta \"quoted run\" epsilon zeta eta theta iota kappa lambda mu nu xi omicron\n"
for i in range(10000):
    open(f"{sys.argv[1]}/f{i:05d}", "w").write((line * 2)[:109] + "\n")
PY
: >"$work/empty"
files_commands=()
for set in tiny many; do
  files_commands+=(-n "files $set j1" "$quirn --count -r -j 1 $work/$set"
                   -n "files $set all" "$quirn --count -r $work/$set"
                   -n "files $set rg" "rg --count-matches '\\S+' $work/$set")
done
files_commands+=(-n "start quirn" "$quirn --count $work/empty" -n "start wc" "wc $work/empty")

# One core: each mode at -j 1 beside its floor or peer, named "one NAME" and "one NAME peer"; every command
# prints into cat, so no program can notice /dev/null, and bash's start is on both sides.
one_rows=(pattern-5 pattern-fixed-star pattern-inner-star filter upper lower lines lines-m json literal)
declare -A one_quirn one_peer one_peer_name
one_quirn[pattern-5]="--count -p '?????'"
one_peer_name[pattern-5]="quirn --count"
one_peer[pattern-5]="$quirn -j 1 --count $sample"
one_quirn[pattern-fixed-star]="--count -p 'a????*'"
one_peer_name[pattern-fixed-star]="quirn --count"
one_peer[pattern-fixed-star]="$quirn -j 1 --count $sample"
one_quirn[pattern-inner-star]="--count -p 't*e'"
one_peer_name[pattern-inner-star]="quirn --count"
one_peer[pattern-inner-star]="$quirn -j 1 --count $sample"
one_quirn[filter]="--count -F ' ,' -m -f"
one_peer_name[filter]="quirn --count -m"
one_peer[filter]="$quirn -j 1 --count -F ' ,' -m $sample"
one_quirn[upper]="--count -c upper"
one_peer_name[upper]="quirn --count"
one_peer[upper]="$quirn -j 1 --count $sample"
one_quirn[lower]="--count -c lower"
one_peer_name[lower]="quirn --count"
one_peer[lower]="$quirn -j 1 --count $sample"
one_quirn[lines]="-F ' ,'"
one_peer_name[lines]="wc -l"
one_peer[lines]="wc -l $sample"
one_quirn[lines-m]="-F ' ,' -m"
one_peer_name[lines-m]="wc -l"
one_peer[lines-m]="wc -l $sample"
one_quirn[json]="-F ' ,' --json"
one_peer_name[json]="wc -l"
one_peer[json]="wc -l $sample"
one_quirn[literal]="--count -F ' ,' -p '*ing'"
one_peer_name[literal]="rg -j 1 -P --count-matches"
one_peer[literal]="rg -j 1 -P --count-matches '(?<![^ ,\\r\\n])[^ ,\\r\\ni]*ing(?![^ ,\\r\\n])' $sample"
one_commands=(-n "one count" "bash -c \"$quirn -j 1 --count $sample | cat >/dev/null\""
              -n "one floor" "bash -c \"$floor $sample | cat >/dev/null\"")
for row in "${one_rows[@]}"; do
  one_commands+=(-n "one $row" "bash -c \"$quirn -j 1 ${one_quirn[$row]} $sample | cat >/dev/null\""
                 -n "one $row peer" "bash -c \"${one_peer[$row]} | cat >/dev/null\"")
done

for ((round = 1; round <= rounds; round++)); do
  warmup=0
  ((round == 1)) && warmup=1
  commands=(-n "wc -l" "wc -l $sample" -n "floor" "$floor $sample")
  commands+=(-n "quirn many" "$quirn --count -r $work/many" -n "wc many" "bash -c 'wc -w $work/many/*'"
             -n "rg many" "rg --count-matches '\\S+' $work/many")
  commands+=(-n "quirn many -j 2" "$quirn --count -r -j 2 $work/many"
             -n "rg many -j 2" "rg -j 2 --count-matches '\\S+' $work/many")
  commands+=("${job_commands[@]}")
  commands+=("${one_commands[@]}")
  for mode in "${modes[@]}"; do
    args=${quirn_args[$mode]}
    commands+=(-n "quirn $mode" "$quirn $args $sample" -n "peer $mode" "${peer_cmd[$mode]}")
    commands+=(-n "pipe in $mode" "bash -c \"cat $sample | $quirn $args -\"")
    if [[ -n ${prints[$mode]:-} ]]; then
      commands+=(-n "pipe out $mode" "bash -c \"$quirn $args $sample | cat >/dev/null\"")
    fi
  done
  hyperfine -N --style none --warmup "$warmup" --runs 1 --export-json "$work/round-$round.json" \
    "${commands[@]}" >/dev/null 2>&1
  hyperfine -N --output=pipe --style none --warmup "$warmup" --runs 1 \
    --export-json "$work/files-round-$round.json" "${files_commands[@]}" >/dev/null 2>&1
done

peers=()
for mode in "${modes[@]}"; do peers+=("$mode=${peer_name[$mode]}"); done
big_sizes=()
for name in "${big_names[@]}"; do big_sizes+=("$name=$(stat -c %s "${big_samples[$name]}")"); done
one_peers=()
for row in "${one_rows[@]}"; do one_peers+=("$row=${one_peer_name[$row]}"); done
one_list=$(IFS=';'; echo "${one_peers[*]}")
python3 - "$work" "$rounds" "$(stat -c %s "$sample")" "$cores" "${big_sizes[*]}" "$one_list" \
  "${peers[@]}" <<'PY'
import json, statistics, sys
work, rounds, size, cores = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
big_sizes = [(name, int(bytes_)) for name, bytes_ in (arg.split("=") for arg in sys.argv[5].split())]
one_rows = [arg.split("=", 1) for arg in sys.argv[6].split(";") if arg]
peers = dict(arg.split("=", 1) for arg in sys.argv[7:])
times = {}
for r in range(1, rounds + 1):
    for result in json.load(open(f"{work}/round-{r}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(values) for name, values in times.items()}
def through_pipe(name, q):
    t = median.get(name)
    return f"{t * 1000:.1f} ms ({t / q:.2f}x)" if t is not None else "-"
print(f"Medians of {rounds} alternating runs on {size / 1e6:.0f} MB:")
print("| mode | quirn | MB/s | peer | peer time | peer / quirn | cat FILE \\| quirn | quirn \\| cat |")
print("|---|---|---|---|---|---|---|---|")
for mode, peer in peers.items():
    q, p = median[f"quirn {mode}"], median[f"peer {mode}"]
    print(f"| {mode} | {q * 1000:.1f} ms | {size / q / 1e6:.0f} | {peer} | {p * 1000:.1f} ms | {p / q:.2f} "
          f"| {through_pipe(f'pipe in {mode}', q)} | {through_pipe(f'pipe out {mode}', q)} |")
wc_lines, floor, count = median["wc -l"], median["floor"], median["quirn count"]
print(f"wc -l takes {wc_lines * 1000:.1f} ms: count takes {count / wc_lines:.2f} times as long.")
print(f"The floor (one thread, 1 MB blocks, AVX2 line count) takes {floor * 1000:.1f} ms "
      f"({size / floor / 1e9:.1f} GB/s): count takes {count / floor:.2f} times as long.")
many, wc_many, rg_many = median["quirn many"], median["wc many"], median["rg many"]
print(f"| many files | {many * 1000:.1f} ms | {size / many / 1e6:.0f} | wc -w, rg --count-matches '\\S+' "
      f"| {wc_many * 1000:.1f} ms, {rg_many * 1000:.1f} ms | {wc_many / many:.2f}, {rg_many / many:.2f} | - | - |")
many2, rg2 = median["quirn many -j 2"], median["rg many -j 2"]
print(f"| many files -j 2 | {many2 * 1000:.1f} ms | {size / many2 / 1e6:.0f} | wc -w, rg -j 2 --count-matches '\\S+' "
      f"| {wc_many * 1000:.1f} ms, {rg2 * 1000:.1f} ms | {wc_many / many2:.2f}, {rg2 / many2:.2f} | - | - |")

# One large file on several cores. Ratios here are medians of the per-round ratios (one run a round).
def paired(a, b):
    return statistics.median(x / y for x, y in zip(times[a], times[b]))
labels = {"count": "count", "pattern": "pattern '#*'", "lines": "lines", "json": "JSON", "output": "-o FILE",
          "pipe": "quirn \\| cat"}
peer_of = {"count": "floor", "pattern": "floor", "lines": "wc -l", "json": "wc -l", "output": "cat > OUT",
           "pipe": "cat | cat"}
for name, bytes_ in big_sizes:
    print()
    print(f"One file of {bytes_ / 1e6:.0f} MB on several cores ({cores} usable), medians of {rounds} alternating "
          "runs; quirn / peer: the median of the per-round ratios:")
    print("| mode | -j | quirn | GB/s | peer | peer time | quirn / peer |")
    print("|---|---|---|---|---|---|---|")
    for mode, label in labels.items():
        for jobs in ("1", "2", "default"):
            shown = f"all {cores}" if jobs == "default" else jobs
            q = f"j {name} {mode} {jobs}"
            if peer_of[mode] == "floor":
                p, peer = f"j {name} floor {jobs}", "pread floor, same -j"
            else:
                p, peer = f"j {name} {peer_of[mode]}", peer_of[mode].replace("|", "\\|")
            print(f"| {label} | {shown} | {median[q] * 1000:.1f} ms | {bytes_ / median[q] / 1e9:.2f} | {peer} "
                  f"| {median[p] * 1000:.1f} ms | {paired(q, p):.2f} |")

print()
print(f"One core (-j 1) on {size / 1e6:.0f} MB, each into cat; quirn / peer: the median of the per-round ratios:")
print("| mode | quirn | peer or floor | peer time | quirn / peer |")
print("|---|---|---|---|---|")
rows = [("count", "one count", "floor (one thread, AVX2)", "one floor")]
rows += [(row, f"one {row}", peer, f"one {row} peer") for row, peer in one_rows]
for label, q, peer, p in rows:
    print(f"| {label} | {median[q] * 1000:.1f} ms | {peer} | {median[p] * 1000:.1f} ms | {paired(q, p):.2f} |")
PY

# Many small files and start-up: medians of the per-round ratios.
python3 - "$work" "$rounds" "$cores" <<'PY'
import json, statistics, sys
work, rounds, cores = sys.argv[1], int(sys.argv[2]), sys.argv[3]
times = {}
for r in range(1, rounds + 1):
    for result in json.load(open(f"{work}/files-round-{r}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
def paired(a, b):
    return statistics.median(x / y for x, y in zip(times[a], times[b]))
print()
print(f"Many files and start-up ({cores} cores usable), output into a pipe; ratios: medians of per-round ratios:")
print("| case | quirn -j 1 | quirn, every core | rg | rg / quirn, every core | every core / -j 1 |")
print("|---|---|---|---|---|---|")
for set, label in (("tiny", "10,000 files of 110 bytes"), ("many", "10,000 files of 10 KB")):
    j1, every, rg = (statistics.median(times[f"files {set} {k}"]) for k in ("j1", "all", "rg"))
    print(f"| {label} | {j1 * 1000:.1f} ms | {every * 1000:.1f} ms | {rg * 1000:.1f} ms "
          f"| {paired(f'files {set} rg', f'files {set} all'):.2f} | {paired(f'files {set} all', f'files {set} j1'):.2f} |")
quirn, wc = (statistics.median(times[f"start {k}"]) for k in ("quirn", "wc"))
print(f"| --count of an empty file | {quirn * 1000:.2f} ms | - | wc {wc * 1000:.2f} ms "
      f"| quirn / wc {paired('start quirn', 'start wc'):.2f} | - |")
PY

# Peak resident memory in KiB of one run of quirn with the given arguments.
# Python's fallback counts the forked interpreter too, so it reads a few MB high.
peak_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M "$quirn" "$@" 2>&1 >/dev/null | tail -n 1
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$quirn" "$@"
  fi
}
samples=("$work/sample-10M.txt" "$sample")
[[ -n ${big_samples[1G]:-} ]] && samples+=("${big_samples[1G]}")
echo "Peak memory of quirn (KiB):"
for file in "${samples[@]}"; do
  echo "  $(basename "$file"): count $(peak_kib --count -F ' ,' -m "$file")," \
    "pattern $(peak_kib --count -F ' ,' -p '#*' "$file"), lines $(peak_kib -F ' ,' "$file")," \
    "output $(peak_kib -F ' ,' -o "$out" --overwrite "$file"), json $(peak_kib -F ' ,' --json "$file")"
done
memory_jobs=(1)
((cores > 4)) && memory_jobs+=(4)
((cores > 1)) && memory_jobs+=("$cores")
echo "Peak memory of quirn on one file at -j N (KiB):"
for name in "${big_names[@]}"; do
  file=${big_samples[$name]}
  for jobs in "${memory_jobs[@]}"; do
    echo "  $name -j $jobs: count $(peak_kib -j "$jobs" --count "$file")," \
      "lines $(peak_kib -j "$jobs" -F ' ,' "$file"), json $(peak_kib -j "$jobs" --json -F ' ,' "$file")"
  done
done
