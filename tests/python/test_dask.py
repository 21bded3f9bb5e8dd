# SPDX-License-Identifier: MIT
"""quirn.dask on a real local cluster of two worker processes on the loopback: counts and JSON equal to
the command's, a worker killed mid-scan, and the workers' versions."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest
from distributed import Client, LocalCluster

import quirn
import quirn.dask
from conftest import (HOSTILE_TEXTS, SETTINGS, CommandFailure, command_arguments, command_counts,
                      command_message, run_command)


@pytest.fixture(scope="module")
def client():
    # On the loopback only: without addresses for the HTTP servers, they would listen on every interface.
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0") as cluster, \
            Client(cluster) as connected:
        yield connected


@pytest.fixture(autouse=True)
def both_workers(client):
    """Both workers, a killed one's replacement included, before every test."""
    client.wait_for_workers(2)


def wait_until_gone(client, worker):
    while worker in client.scheduler_info()["workers"]:
        time.sleep(0.01)


def listening_addresses(pids):
    """The local addresses of the TCP sockets that the processes listen on."""
    out = subprocess.run(["ss", "-Hltnp"], capture_output=True, text=True, check=True).stdout
    return {line.split()[3] for line in out.splitlines() if any(f"pid={pid}," in line for pid in pids)}


def test_the_clusters_listen_on_the_loopback_only(client):
    pids = list(client.run(os.getpid).values())
    with quirn.dask._cluster.cluster_client(None, workers=2) as embedded:
        pids += list(embedded.run(os.getpid).values())
        addresses = listening_addresses(pids + [os.getpid()])
    assert len(addresses) >= 2 * len(pids)
    assert {address.rsplit(":", 1)[0] for address in addresses} == {"127.0.0.1"}


@pytest.fixture
def hostile_files(tmp_path):
    paths = []
    for index, text in enumerate(HOSTILE_TEXTS.values()):
        path = tmp_path / f"hostile-{index}.txt"
        path.write_bytes(text)
        paths.append(os.fspath(path))
    return paths


@pytest.mark.parametrize("settings", [s for s in SETTINGS.values() if s.get("start_line") != 5000],
                         ids=[name for name, s in SETTINGS.items() if s.get("start_line") != 5000])
def test_count_of_many_files_is_the_commands(client, hostile_files, settings):
    expected = {}
    for path in hostile_files:
        try:
            expected[path] = quirn.Counts(*command_counts(settings, path))
        except CommandFailure:  # such as the empty file with a line range; failures are tested below
            pass
    assert quirn.dask.count(quirn.Scanner(**settings), list(expected), client=client) == expected


def test_many_small_files_go_in_batches(client, tmp_path):
    paths = []
    for index in range(3000):
        path = tmp_path / f"small-{index}"
        path.write_bytes(b"a b\n" * (index % 7))
        paths.append(path)
    counts = quirn.dask.count(quirn.Scanner(), paths, client=client)
    assert list(counts) == paths
    assert [c.tokens for c in counts.values()] == [2 * (index % 7) for index in range(3000)]
    assert len(list(quirn.dask._batches.batches((p, 8) for p in paths))) < 10


def test_the_first_failing_file_is_raised(client, tmp_path):
    good = tmp_path / "good"
    good.write_bytes(b"a\nb\nc\n")
    missing, short = tmp_path / "missing", tmp_path / "short"
    short.write_bytes(b"x\n")
    with pytest.raises(quirn.QuirnError) as raised:
        quirn.dask.count(quirn.Scanner(start_line=2), [good, missing, short], client=client)
    assert (raised.value.errnum, raised.value.filename) == (1, os.fspath(missing))
    with pytest.raises(CommandFailure) as command:
        command_counts({"start_line": 2}, short)
    with pytest.raises(quirn.QuirnError) as raised:
        quirn.dask.count(quirn.Scanner(start_line=2), [good, short], client=client)
    assert (raised.value.errnum, raised.value.errtext) == (command.value.status,
                                                         command_message(command.value, short))


def wait_for_a_reader(fifo):
    """A writer's end of the FIFO, once a reader has it open."""
    for _ in range(6000):
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            time.sleep(0.01)
    raise TimeoutError("no worker opened the FIFO")


def test_a_worker_killed_mid_scan_leaves_the_counts_exact(client, tmp_path, hostile_files):
    # One file is a FIFO: the worker that scans it waits there until it is killed, and the worker that
    # scans it again reads what the test then writes.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    paths = hostile_files + [os.fspath(fifo)]
    result = {}
    counting = threading.Thread(
        target=lambda: result.update(quirn.dask.count(quirn.Scanner(), paths, client=client)), daemon=True)
    counting.start()
    writer = wait_for_a_reader(fifo)
    pids = client.run(os.getpid)
    reading = [worker for worker, keys in client.processing().items() if keys]
    assert len(reading) == 1
    os.kill(pids[reading[0]], signal.SIGKILL)
    # Once the scheduler has lost the worker, its process, and so its end of the FIFO, is gone; a reader
    # then is the worker that scans the file again, which gets the lines, as the killed one never did.
    wait_until_gone(client, reading[0])
    os.close(wait_for_a_reader(fifo))
    os.write(writer, b"late lines\nof the fifo\n")
    os.close(writer)
    counting.join(timeout=120)
    assert result[os.fspath(fifo)] == quirn.Counts(5, None, 2)
    assert {path: result[path] for path in hostile_files} == {
        path: quirn.Counts(*command_counts({}, path)) for path in hostile_files}


def test_workers_of_another_version_are_refused(client, tmp_path):
    (tmp_path / "t").write_bytes(b"a\n")
    workers = sorted(client.scheduler_info()["workers"])
    set_version = lambda version: setattr(__import__("quirn"), "__version__", version)  # noqa: E731
    client.run(set_version, "0.0.0-other")
    try:
        # A client that has not met the workers asks each of them first; one that has, each task.
        with Client(client.scheduler.address) as new_client, pytest.raises(quirn.dask.VersionMismatch) as asked:
            quirn.dask.count(quirn.Scanner(), [tmp_path / "t"], client=new_client)
        with pytest.raises(quirn.dask.VersionMismatch) as tasked:
            quirn.dask.count(quirn.Scanner(), [tmp_path / "t"], client=client)
    finally:
        client.run(set_version, quirn.__version__)
    shown = ", ".join(f"{worker} has quirn 0.0.0-other" for worker in workers)
    assert str(asked.value) == (f"quirn {quirn.__version__} here, but {shown}: "
                                f"install quirn {quirn.__version__} on every worker")
    assert str(tasked.value) in [f"quirn {quirn.__version__} here, but {worker} has quirn 0.0.0-other: "
                                 f"install quirn {quirn.__version__} on every worker" for worker in workers]


def test_the_embedded_cluster_counts_like_a_given_one(client, hostile_files):
    scanner = quirn.Scanner(match_quotes=True, pattern="*e*")
    assert quirn.dask.count(scanner, hostile_files) == quirn.dask.count(scanner, hostile_files, client=client)


PART_SIZES = {"one line per part": 1, "a few lines per part": 23, "a part larger than the file": 1 << 20}
COUNTED = {name: s for name, s in SETTINGS.items()
           if name in ("defaults", "match quotes", "upper case, pattern", "line range", "quote letters")}


@pytest.mark.parametrize("part_size", PART_SIZES.values(), ids=PART_SIZES)
@pytest.mark.parametrize("settings", COUNTED.values(), ids=COUNTED)
def test_count_of_large_files_in_parts_is_the_commands(client, hostile_files, settings, part_size):
    expected = {}
    for path in hostile_files:
        try:
            expected[path] = quirn.Counts(*command_counts(settings, path))
        except CommandFailure:
            pass
    counts = quirn.dask.count(quirn.Scanner(**settings), list(expected), client=client, part_size=part_size)
    assert counts == expected


def command_json_bytes(settings, path):
    result = run_command("-j", "1", "--json", *command_arguments(settings), os.fspath(path))
    failure = None
    if result.returncode != 0:
        failure = (result.returncode, command_message(
            CommandFailure(result.returncode, result.stderr.decode("utf-8", "surrogateescape")), path))
    return result.stdout, failure


@pytest.mark.parametrize("part_size", PART_SIZES.values(), ids=PART_SIZES)
@pytest.mark.parametrize("settings", SETTINGS.values(), ids=SETTINGS)
def test_write_json_writes_the_commands_bytes(client, hostile_files, tmp_path, settings, part_size):
    out = tmp_path / "out.json"
    for path in hostile_files:
        failure = None
        try:
            quirn.dask.write_json(quirn.Scanner(**settings), path, out, client=client, part_size=part_size)
        except quirn.QuirnError as error:
            failure = (error.errnum, error.errtext)
        assert (out.read_bytes(), failure) == command_json_bytes(settings, path), path
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(
        ["out.json"] + [os.path.basename(p) for p in hostile_files])


def test_write_json_of_a_missing_file_raises_the_components_error(client, tmp_path):
    with pytest.raises(quirn.QuirnError) as raised:
        quirn.dask.write_json(quirn.Scanner(), tmp_path / "missing", tmp_path / "out", client=client)
    assert (raised.value.errnum, raised.value.errtext) == (1, "File Does not exist")
    assert (tmp_path / "out").read_bytes() == b""


MODULE_RUNS = {
    "count of one file": (["--count", "-m"], 1),
    "count of several files with a pattern": (["--count", "-p", "*a*", "-c", "upper"], 3),
    "json with escapes in values": (["--json", "-F", "\\x20\\t", "-m", "-s", "2"], 1),
}


@pytest.mark.parametrize("options, files", MODULE_RUNS.values(), ids=MODULE_RUNS)
def test_the_module_prints_what_the_command_prints(client, hostile_files, tmp_path, options, files):
    paths = hostile_files[:files]
    module = subprocess.run(
        [sys.executable, "-m", "quirn.dask", "--scheduler", client.scheduler.address, "--part-size", "40",
         *options, *paths], capture_output=True, check=False, cwd=tmp_path)
    command = run_command("-j", "1", *options, *paths)
    assert (module.returncode, module.stdout, module.stderr) == (command.returncode, command.stdout, b"")


def test_the_module_fails_as_the_command_does(client, tmp_path):
    missing = os.fspath(tmp_path / "missing")
    module = subprocess.run([sys.executable, "-m", "quirn.dask", "--scheduler", client.scheduler.address,
                             "--count", missing], capture_output=True, check=False)
    command = run_command("-j", "1", "--count", missing)
    assert (module.returncode, module.stderr) == (command.returncode, command.stderr) == (
        1, f"quirn: {missing}: File Does not exist\n".encode())


def kill_a_busy_worker(client):
    """Kills, once some worker has tasks in hand, the process of one of them; its address."""
    pids = client.run(os.getpid)
    for _ in range(60000):
        busy = [worker for worker, keys in client.processing().items() if keys]
        if busy:
            os.kill(pids[busy[0]], signal.SIGKILL)
            return busy[0]
        time.sleep(0.0005)
    raise TimeoutError("no worker took a task")


KILLED_RUNS = {
    "count": lambda scanner, path, out, client: quirn.dask.count(scanner, [path], client=client, part_size=1),
    "write_json": lambda scanner, path, out, client: quirn.dask.write_json(scanner, path, out, client=client,
                                                                           part_size=1),
}


@pytest.mark.parametrize("run", KILLED_RUNS.values(), ids=KILLED_RUNS)
def test_a_worker_killed_among_parts_leaves_the_result_exact(client, tmp_path, run):
    path, out = tmp_path / "text.txt", tmp_path / "out.json"
    path.write_bytes(HOSTILE_TEXTS["many short lines"] * 3)  # 1,200 parts of one line
    scanner = quirn.Scanner(match_quotes=True, pattern="x*")
    result = {}
    scanning = threading.Thread(target=lambda: result.update(done=run(scanner, path, out, client)), daemon=True)
    scanning.start()
    killed = kill_a_busy_worker(client)
    wait_until_gone(client, killed)
    scanning.join(timeout=300)
    assert killed and "done" in result
    if out.exists():
        assert out.read_bytes() == run_command("-j", "1", "--json", "-m", "-p", "x*", os.fspath(path)).stdout
    else:
        assert result["done"] == {path: quirn.Counts(*command_counts({"match_quotes": True, "pattern": "x*"},
                                                                     path))}
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(["text.txt"] + (["out.json"] * out.exists()))
