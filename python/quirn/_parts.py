# SPDX-License-Identifier: MIT
"""PartPlan: the component's rules that join the parts of one file scanned in parts, for programs that
split the work themselves (quirn.dask uses it). Ask the plan where each part starts, scan it with the
scanner's scan_part (or survey_part), give the plan its end, and keep the output of accepted parts."""

import collections
import os

from . import _quirn

Part = collections.namedtuple("Part", "begin end")
Part.__doc__ = "The bytes of one part: from begin, a line's start, to end, after an LF (-1: the file's end)."

PartStart = collections.namedtuple("PartStart", "lines_before bytes_read_before in_quote")
PartStart.__doc__ = "Where a part's scan begins: the state that the text before the part leaves."

PartFailure = collections.namedtuple("PartFailure", "errnum errtext error_code operation")
PartFailure.__doc__ = """How a part's scan failed: the component's error (errnum 2 or 3 and its text), or
a failure to read that ended the scan (the system's error_code and the operation it names)."""

PartEnd = collections.namedtuple(
    "PartEnd", "line_number bytes_read in_quote reached_end failure tokens_scanned tokens_matched")
PartEnd.__doc__ = """How a part's scan ended: its line number and byte count (those before it included),
its quote state, whether it read on to the part's end, its failure (None) and its counts."""


def part_end(values):
    values = list(values)
    if values[4] is not None:
        values[4] = PartFailure(*values[4])
    return PartEnd(*values)


class PartPlan(_quirn._PartPlan):
    """The parts of one file's text and how they join.

    settings come from a Scanner (its start_line and end_line); numbers_shown says whether the output
    shows line numbers or percentages (JSON does), which, like a line range, needs a survey: every part
    scanned first from a fresh start, only counting, and given to take_survey before start_of.
    Verdicts: "scan" (scan it from start_of), "waiting" (scanned; the parts before it have yet to
    confirm its start), "accepted" (its output is the whole scan's), "ended" (the text ended before it).
    """

    def __init__(self, scanner, parts, input_size, origin=0, numbers_shown=False):
        super().__init__(start_line=scanner.start_line, end_line=scanner.end_line,
                         numbers_shown=numbers_shown, origin=origin, input_size=input_size,
                         parts=[tuple(part) for part in parts])

    @staticmethod
    def cut_at_line_ends(path, size, part_size, origin=0):
        """The parts of the file's text from origin, `size` bytes: each but the last ends right after the
        first LF at or after a multiple of part_size from the origin. None when the file cannot be read."""
        parts = _quirn._PartPlan._cut_at_line_ends(os.fsencode(path), origin, size, part_size)
        return None if parts is None else [Part(*part) for part in parts]

    @property
    def parts(self):
        return [Part(*part) for part in self._parts]

    def take_survey(self, index, end):
        self._take_survey(index, tuple(end[:4]) + (_failure_tuple(end[4]),) + tuple(end[5:]))

    def start_of(self, index):
        return PartStart(*self._start_of(index))

    def take(self, index, start, end):
        self._take(index, tuple(start), tuple(end[:4]) + (_failure_tuple(end[4]),) + tuple(end[5:]))

    def end_of(self, index):
        return part_end(self._end_of(index))

    @property
    def failure(self):
        failure = self._failure
        return None if failure is None else PartFailure(*failure)

    def __reduce__(self):
        raise TypeError("a PartPlan stays with the program that plans; send its parts and starts instead")


def _failure_tuple(failure):
    return None if failure is None else tuple(failure)
