# SPDX-License-Identifier: MIT
"""What a worker runs: only a scanner's settings, paths and byte ranges come to it, small tuples go
back. A failure of one file is returned as its QuirnError, so that the other files still count."""

from .._errors import QuirnError


def count_files(scanner, paths):
    """Each file's (tokens, matches, lines), or its QuirnError."""
    results = []
    for path in paths:
        try:
            results.append(tuple(scanner.count(path)))
        except QuirnError as error:
            results.append(error)
    return results
