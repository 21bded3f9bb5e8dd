#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the Python package beside the command at one core: Scanner.count against `quirn -j 1 --count`,
two threads counting two files at once against one thread counting one (the interpreter's lock is
released during a scan, so the two should take about the time of one, as two processes of the command
do), and Scanner.lines against
`quirn -j 1 --json` read by json.loads. Alternates round by round; prints medians of per-round ratios.

Usage: PYTHONPATH=build/default/python bench/python_bench.py
Environment: QUIRN (default build/default/cli/quirn), QUIRN_BENCH_ROUNDS (default 7),
QUIRN_BENCH_SIZE (bytes of each sample, default 1e8).
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import quirn

HERE = os.path.dirname(os.path.abspath(__file__))
QUIRN = os.environ.get("QUIRN", os.path.join(HERE, "..", "build", "default", "cli", "quirn"))
ROUNDS = int(os.environ.get("QUIRN_BENCH_ROUNDS", "7"))
SIZE = int(float(os.environ.get("QUIRN_BENCH_SIZE", "1e8")))
SETTINGS = ["-F", " ,", "-m"]


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def in_threads(*runs):
    threads = [threading.Thread(target=run) for run in runs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def paired(name, first, second):
    firsts, seconds, ratios = [], [], []
    for _ in range(ROUNDS):
        a, b = timed(first), timed(second)
        firsts.append(a)
        seconds.append(b)
        ratios.append(b / a)
    print(f"{name}: {statistics.median(firsts) * 1e3:.1f} ms, {statistics.median(seconds) * 1e3:.1f} ms, "
          f"ratio {statistics.median(ratios):.2f} (median of {ROUNDS} paired rounds)", flush=True)


def main():
    print(f"load {os.getloadavg()[0]:.1f} before; {len(os.sched_getaffinity(0))} usable cores")
    scanner = quirn.Scanner(separators=" ,", match_quotes=True)
    with tempfile.TemporaryDirectory() as work:
        samples = [os.path.join(work, f"sample{i}.txt") for i in range(2)]
        for seed, sample in enumerate(samples):
            subprocess.run([sys.executable, os.path.join(HERE, "make_sample.py"), str(SIZE), sample, str(seed)],
                           check=True)
        command = [QUIRN, "-j", "1", "--count", *SETTINGS, samples[0]]
        paired("quirn -j 1 --count, then Scanner.count",
               lambda: subprocess.run(command, check=True, stdout=subprocess.PIPE),
               lambda: scanner.count(samples[0]))
        def two_processes():
            counts = [subprocess.Popen([QUIRN, "-j", "1", "--count", *SETTINGS, sample], stdout=subprocess.PIPE)
                      for sample in samples]
            for process in counts:
                process.communicate()

        paired("two quirn -j 1 processes at once, then two threads counting at once", two_processes,
               lambda: in_threads(lambda: scanner.count(samples[0]), lambda: scanner.count(samples[1])))
        paired("one thread counting one file, then two threads counting two",
               lambda: in_threads(lambda: scanner.count(samples[0])),
               lambda: in_threads(lambda: scanner.count(samples[0]), lambda: scanner.count(samples[1])))

        def command_json():
            out = subprocess.run([QUIRN, "-j", "1", "--json", *SETTINGS, samples[0]], check=True,
                                 stdout=subprocess.PIPE).stdout
            for line in out.splitlines():
                json.loads(line)

        def lines():
            for _ in scanner.lines(samples[0]):
                pass

        paired("quirn -j 1 --json read by json.loads, then Scanner.lines", command_json, lines)
    print(f"load {os.getloadavg()[0]:.1f} after")


if __name__ == "__main__":
    main()
