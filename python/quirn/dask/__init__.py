# SPDX-License-Identifier: MIT
"""quirn.dask: quirn's scans of many files, and of huge files, on a Dask cluster.

Each call runs on the `client` given (a distributed.Client on a scheduler whose workers see the same
paths and have the same quirn), or, with client=None, on a local cluster of worker processes started
and stopped inside the call. Small files go to the workers in batches, large files in byte-range
parts of about `part_size` bytes, and the results are exactly those of `quirn -j 1`.
"""

import os

from .._errors import QuirnError
from .._scanner import Counts
from . import _batches, _tasks
from ._cluster import VersionMismatch, check_worker_versions, cluster_client

__all__ = ["VersionMismatch", "check_worker_versions", "count"]

DEFAULT_PART_SIZE = 64 << 20


def _checked_part_size(part_size):
    if not isinstance(part_size, int) or isinstance(part_size, bool) or part_size < 1:
        raise ValueError(f"part_size: a positive number of bytes expected, not {part_size!r}")
    return part_size


def count(scanner, paths, client=None, part_size=DEFAULT_PART_SIZE):
    """Every file's Counts, as `quirn -j 1 --count` gives them, keyed by the paths as given.

    Raises the QuirnError of the first file in the order given that fails, once every file is done.
    """
    _checked_part_size(part_size)
    paths = list(dict.fromkeys(paths))
    sized = [(path, _batches.file_size(path)) for path in paths]
    with cluster_client(client) as cluster:
        futures = [cluster.submit(_tasks.count_files, scanner, batch, pure=False)
                   for batch in _batches.batches(sized)]
        results = [result for batch in cluster.gather(futures) for result in batch]
    counts = {}
    for path, result in zip(paths, results):
        if isinstance(result, QuirnError):
            raise result
        counts[path] = Counts(*result)
    return counts
