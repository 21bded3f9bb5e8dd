# SPDX-License-Identifier: MIT
"""What a worker runs: only a scanner's settings, paths and byte ranges come to it, small tuples go
back. A failure of one file is returned as its QuirnError, so that the other files still count."""

import os

from .._errors import QuirnError
from .._parts import part_end


def count_files(scanner, paths):
    """Each file's (tokens, matches, lines), or its QuirnError."""
    results = []
    for path in paths:
        try:
            results.append(tuple(scanner.count(path)))
        except QuirnError as error:
            results.append(error)
    return results


def survey_part(scanner, path, origin, input_size, part):
    return scanner.survey_part(path, origin, input_size, part)


def count_part(scanner, path, origin, input_size, part, start):
    return scanner.scan_part(path, origin, input_size, part, start)


def write_json_part(scanner, path, origin, input_size, part, start, part_path):
    """The part's end and part_path, which holds its JSON lines, beside the result on the shared file
    system. A task run again after its worker died replaces the file."""
    return scanner.write_json_part(path, origin, input_size, part, start, part_path), part_path


def write_json_whole(scanner, path, part_path):
    """The end of one scan of the whole file, whose JSON lines are in part_path."""
    end = scanner._write_json_whole(os.fsencode(path), os.fsencode(part_path))
    return part_end(end), part_path
