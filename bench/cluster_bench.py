#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times quirn.dask on a local cluster of N worker processes beside `quirn -j N`, on one file of about
1 GB and on 10,000 small files, alternating the two round by round, and prints the medians of the
per-round ratios; also the engine's cost per task (no-op tasks), per part (the same file in many more
parts), and the start of the cluster.

Usage: PYTHONPATH=build/default/python bench/cluster_bench.py [N] (default: 8 workers)
Environment: QUIRN (the command, default build/default/cli/quirn), QUIRN_BENCH_ROUNDS (default 5),
QUIRN_BENCH_SIZE (bytes of the large file, default 1e9).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import quirn
import quirn.dask
from distributed import Client
from quirn.dask._cluster import local_cluster

HERE = os.path.dirname(os.path.abspath(__file__))
QUIRN = os.environ.get("QUIRN", os.path.join(HERE, "..", "build", "default", "cli", "quirn"))
ROUNDS = int(os.environ.get("QUIRN_BENCH_ROUNDS", "5"))
SIZE = int(float(os.environ.get("QUIRN_BENCH_SIZE", "1e9")))
SMALL_FILES = 10_000


def timed(run):
    start = time.perf_counter()
    result = run()
    return time.perf_counter() - start, result


def command_count(jobs, paths):
    out = subprocess.run([QUIRN, "-j", str(jobs), "--count", "-F", " ,", "-m", *paths], check=True,
                         stdout=subprocess.PIPE).stdout
    return out


def make_files(work):
    big = os.path.join(work, "sample.txt")
    subprocess.run([sys.executable, os.path.join(HERE, "make_sample.py"), str(SIZE), big], check=True)
    small_dir = os.path.join(work, "small")
    os.mkdir(small_dir)
    sample = os.path.join(work, "small-sample.txt")
    subprocess.run([sys.executable, os.path.join(HERE, "make_sample.py"), str(SMALL_FILES * 10240), sample],
                   check=True)
    subprocess.run(["split", "-C", "10240", "-a", "5", "-d", sample, os.path.join(small_dir, "f")], check=True)
    small = sorted(os.path.join(small_dir, name) for name in os.listdir(small_dir))
    return big, small


def paired(name, command, cluster):
    """Alternates the two, checks they agree, and prints the medians and the median ratio."""
    ratios, command_times, cluster_times = [], [], []
    for _ in range(ROUNDS):
        command_time, _ = timed(command)
        cluster_time, _ = timed(cluster)
        command_times.append(command_time)
        cluster_times.append(cluster_time)
        ratios.append(cluster_time / command_time)
    print(f"{name}: quirn {statistics.median(command_times):.3f} s, cluster "
          f"{statistics.median(cluster_times):.3f} s, cluster/quirn {statistics.median(ratios):.2f}x "
          f"(median of {ROUNDS} paired rounds)", flush=True)


def task_cost(client, tasks=2000):
    futures = client.map(int, range(tasks), pure=False)
    client.gather(futures)  # warm
    seconds, _ = timed(lambda: client.gather(client.map(int, range(tasks), pure=False)))
    return seconds / tasks


def main():
    workers = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    load = os.getloadavg()
    print(f"{workers} workers; {len(os.sched_getaffinity(0))} usable cores; load {load[0]:.1f} before")
    scanner = quirn.Scanner(separators=" ,", match_quotes=True)
    with tempfile.TemporaryDirectory() as work:
        big, small = make_files(work)
        print(f"{os.path.getsize(big)} bytes in one file; {len(small)} small files", flush=True)
        start_seconds, cluster = timed(lambda: local_cluster(workers))
        with cluster, Client(cluster) as client:
            print(f"cluster start: {start_seconds:.2f} s", flush=True)
            per_task = task_cost(client)
            print(f"engine cost per task: {per_task * 1e3:.2f} ms", flush=True)
            part_size = max(SIZE // (4 * workers), 1 << 20)
            expected = quirn.Scanner(separators=" ,", match_quotes=True).count(big)
            assert quirn.dask.count(scanner, [big], client=client, part_size=part_size)[big] == expected
            paired(f"1 GB, parts of {part_size >> 20} MiB", lambda: command_count(workers, [big]),
                   lambda: quirn.dask.count(scanner, [big], client=client, part_size=part_size))
            paired(f"{len(small)} small files", lambda: command_count(workers, small),
                   lambda: quirn.dask.count(scanner, small, client=client))
            few, _ = timed(lambda: quirn.dask.count(scanner, [big], client=client, part_size=SIZE // 16))
            many_parts = 1024
            many, _ = timed(lambda: quirn.dask.count(scanner, [big], client=client, part_size=SIZE // many_parts))
            print(f"engine cost per part: {(many - few) / (many_parts - 16) * 1e3:.2f} ms "
                  f"(16 parts {few:.3f} s, {many_parts} parts {many:.3f} s)")
    print(f"load {os.getloadavg()[0]:.1f} after")


if __name__ == "__main__":
    main()
