# SPDX-License-Identifier: MIT
"""Which files a task counts: small files together, about 50 ms of scanning to a task, since one task
costs the engine about a millisecond, far more than a tiny file's scan."""

import os
import stat

TASK_SECONDS = 0.05
# A count scans about a gigabyte a second on one core, and opening and measuring a file costs about
# 30 microseconds; both are rough, and only the batches' sizes depend on them.
SCAN_BYTES_PER_SECOND = 1e9
FILE_SECONDS = 30e-6


def file_size(path):
    """The size of a regular file, else 0: a file that is missing or no regular file is counted alone by
    a worker, which meets its failure there."""
    try:
        status = os.stat(path)
    except OSError:
        return 0
    return status.st_size if stat.S_ISREG(status.st_mode) else 0


def scan_seconds(size):
    return FILE_SECONDS + size / SCAN_BYTES_PER_SECOND


def batches(paths_and_sizes):
    """The (path, size) pairs in batches of about TASK_SECONDS of work each, in the order given."""
    batch, seconds = [], 0.0
    for path, size in paths_and_sizes:
        cost = scan_seconds(size)
        if batch and seconds + cost > TASK_SECONDS:
            yield batch
            batch, seconds = [], 0.0
        batch.append(path)
        seconds += cost
    if batch:
        yield batch
