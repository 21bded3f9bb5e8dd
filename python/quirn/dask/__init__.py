# SPDX-License-Identifier: MIT
"""quirn.dask: quirn's scans of many files, and of huge files, on a Dask cluster.

Each call runs on the `client` given (a distributed.Client on a scheduler whose workers see the same
paths and have the same quirn), or, with client=None, on a local cluster of worker processes started
and stopped inside the call. Small files go to the workers in batches, large files in byte-range
parts of about `part_size` bytes, and the results are exactly those of `quirn -j 1`.
"""

import os
import uuid

from .. import _quirn
from .._errors import QuirnError
from .._scanner import Counts
from .._version import __version__
from . import _batches, _joining, _tasks
from ._cluster import VersionMismatch, check_worker_versions, cluster_client

__all__ = ["DEFAULT_PART_SIZE", "VersionMismatch", "check_worker_versions", "count", "write_json"]

DEFAULT_PART_SIZE = 64 << 20


def _checked_part_size(part_size):
    if not isinstance(part_size, int) or isinstance(part_size, bool) or part_size < 1:
        raise ValueError(f"part_size: a positive number of bytes expected, not {part_size!r}")
    return part_size


def count(scanner, paths, client=None, part_size=DEFAULT_PART_SIZE):
    """Every file's Counts, as `quirn -j 1 --count` gives them, keyed by the paths as given.

    Files of at most part_size bytes are counted in batches; a larger file in parts of about part_size,
    joined by the component's part plan. Raises the QuirnError of the first file in the order given
    that fails, once every file is done.
    """
    _checked_part_size(part_size)
    paths = list(dict.fromkeys(paths))
    with cluster_client(client) as cluster:
        measured = dict(zip(paths, _measure(cluster, paths, part_size)))
        small = [(path, size) for path, (size, parts) in measured.items() if parts is None]
        futures = [cluster.submit(_tasks.count_files, __version__, scanner, batch, pure=False)
                   for batch in _batches.batches(small)]
        joins = {path: _count_join(cluster, scanner, path, measured[path]) for path, (_, parts)
                 in measured.items() if parts is not None}
        _joining.run(cluster, list(joins.values()))
        results = [result for batch in cluster.gather(futures) for result in batch]
    by_path = dict(zip([path for path, _ in small], results))
    counts = {}
    for path in paths:
        counts[path] = _joined_counts(scanner, path, joins[path]) if path in joins else by_path[path]
    for path, result in counts.items():
        if isinstance(result, QuirnError):
            raise result
    return {path: Counts(*result) for path, result in counts.items()}


# Files a worker measures in one task: stat and a few reads at each cut, well under the batches' 50 ms.
MEASURED_PER_TASK = 1000


def _measure(cluster, paths, part_size):
    """Every file's (size, parts), measured on the workers, which see the files (the client may not)."""
    chunks = [paths[i:i + MEASURED_PER_TASK] for i in range(0, len(paths), MEASURED_PER_TASK)]
    futures = [cluster.submit(_tasks.measure_files, __version__, chunk, part_size, pure=False)
               for chunk in chunks]
    return [measured for chunk in cluster.gather(futures) for measured in chunk]


def _count_join(cluster, scanner, path, measured):
    plan = _joining.plan_of(scanner, measured, numbers_shown=False)
    origin, size = plan.origin, plan.input_size

    def survey(index, part):
        return cluster.submit(_tasks.survey_part, __version__, scanner, path, origin, size, part,
                              pure=False)

    def scan(index, part, start):
        return cluster.submit(_tasks.count_part, __version__, scanner, path, origin, size, part, start,
                              pure=False)

    return _joining.FileJoin(plan, survey, scan)


def _joined_counts(scanner, path, join):
    try:
        join.raise_failure(path)
    except QuirnError as error:
        return error
    plan = join.plan
    matches = plan.tokens_matched if scanner.pattern is not None else None
    return (plan.tokens_scanned, matches, scanner._scanned_lines(join.lines_read()))


def write_json(scanner, path, out, client=None, part_size=DEFAULT_PART_SIZE):
    """Writes to the file `out` exactly what `quirn -j 1 --json` prints for the file `path`.

    The workers write each part's lines to a file beside `out` (so `out` must be on a file system that
    they share); the client joins the accepted parts in order and removes the others. A failure of the
    scan raises QuirnError once the lines before it are in `out`, as the command prints them.
    """
    _checked_part_size(part_size)
    out = os.path.abspath(out)
    with cluster_client(client) as cluster:
        (measured,) = _measure(cluster, [path], part_size)
        if measured[1] is None:  # not larger than a part, no regular file, or unreadable
            _write_json_whole(cluster, scanner, path, out)
        else:
            _write_json_in_parts(cluster, scanner, path, measured, out)


def _part_file_prefix(out):
    directory, name = os.path.split(out)
    return os.path.join(directory, f".{name}.{os.getpid()}.{uuid.uuid4().hex}")


def _write_json_in_parts(cluster, scanner, path, measured, out):
    join = _json_join(cluster, scanner, path, measured, out)
    try:
        _joining.run(cluster, [join])
        _concatenate(join.accepted_files(), out)
    finally:
        join.remove_files()
    join.raise_failure(path)


def _write_json_whole(cluster, scanner, path, out):
    """One worker scans the file whole: a small file, or one that is no regular file and so can be read
    only once."""
    part_file = _part_file_prefix(out)
    try:
        task = cluster.submit(_tasks.write_json_whole, __version__, scanner, path, part_file, pure=False)
        end, _ = task.result()
        _concatenate([part_file], out)
    finally:
        _joining.remove_if_there(part_file)
    if end.failure is not None:
        _quirn._raise_part_failure(os.fsencode(path), tuple(end.failure))


def _json_join(cluster, scanner, path, measured, out):
    plan = _joining.plan_of(scanner, measured, numbers_shown=True)
    origin, size = plan.origin, plan.input_size
    prefix = _part_file_prefix(out)
    scans = iter(range(1 << 62))

    def survey(index, part):
        return cluster.submit(_tasks.survey_part, __version__, scanner, path, origin, size, part,
                              pure=False)

    def scan(index, part, start):
        part_path = f"{prefix}.{index}.{next(scans)}"
        return cluster.submit(_tasks.write_json_part, __version__, scanner, path, origin, size, part, start, part_path,
                              pure=False)

    return _joining.JsonJoin(plan, survey, scan)


def _concatenate(part_files, out):
    with open(out, "wb") as joined:
        for part_file in part_files:
            with open(part_file, "rb") as part:
                size = os.fstat(part.fileno()).st_size
                offset = 0
                while offset < size:
                    offset += os.sendfile(joined.fileno(), part.fileno(), offset, size - offset)
