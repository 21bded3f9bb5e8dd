# SPDX-License-Identifier: MIT
"""What a worker runs: only a scanner's settings, paths and byte ranges come to it, small tuples go
back. A failure of one file is returned as its QuirnError, so that the other files still count. Each
task first checks that its worker's quirn is the client's version, which the task names."""

import os

from .._errors import QuirnError
from .._parts import part_end
from ._cluster import VersionMismatch, mismatch_message


def check_version(version):
    import quirn  # pylint: disable=import-outside-toplevel
    if quirn.__version__ != version:
        from distributed import get_worker  # pylint: disable=import-outside-toplevel
        raise VersionMismatch(mismatch_message(f"{get_worker().address} has quirn {quirn.__version__}"))


def count_files(version, scanner, paths):
    """Each file's (tokens, matches, lines), or its QuirnError."""
    check_version(version)
    results = []
    for path in paths:
        try:
            results.append(tuple(scanner.count(path)))
        except QuirnError as error:
            results.append(error)
    return results


def measure_files(version, paths, part_size):
    """Each file's size, and its parts when it is larger than part_size (see _joining.measure)."""
    check_version(version)
    from ._joining import measure  # pylint: disable=import-outside-toplevel
    return [measure(path, part_size) for path in paths]


def survey_part(version, scanner, path, origin, input_size, part):
    check_version(version)
    return scanner.survey_part(path, origin, input_size, part)


def count_part(version, scanner, path, origin, input_size, part, start):
    check_version(version)
    return scanner.scan_part(path, origin, input_size, part, start)


def write_json_part(version, scanner, path, origin, input_size, part, start, part_path):
    """The part's end and part_path, which holds its JSON lines, beside the result on the shared file
    system. A task run again after its worker died replaces the file."""
    check_version(version)
    return scanner.write_json_part(path, origin, input_size, part, start, part_path), part_path


def write_json_whole(version, scanner, path, part_path):
    """The end of one scan of the whole file, whose JSON lines are in part_path."""
    check_version(version)
    end = scanner._write_json_whole(os.fsencode(path), os.fsencode(part_path))
    return part_end(end), part_path
