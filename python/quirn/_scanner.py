# SPDX-License-Identifier: MIT
"""Scanner: the command's settings as keywords, and the scans that use them."""

import collections
import os

from . import _parts, _quirn

Counts = collections.namedtuple("Counts", "tokens matches lines")
Counts.__doc__ = """What `quirn --count` prints: the tokens scanned, the tokens that match the pattern
(None without a pattern), and the lines scanned (those `quirn --json` prints an object for)."""

Line = collections.namedtuple("Line", "number tokens")
Line.__doc__ = """One scanned line of `quirn --json`: its line number and its tokens."""

_DEFAULTS = {
    "separators": " \t",
    "quote_chars": '"',
    "match_quotes": False,
    "filter_quotes": False,
    "case": "none",
    "pattern": None,
    "start_line": 0,
    "end_line": 0,
}


def _text_bytes(keyword, value):
    """The 8-bit text the component takes: a str as its UTF-8, bytes as they are."""
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape")
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"{keyword}: str or bytes expected, not {type(value).__name__}")


def _checked_type(keyword, value, kind):
    # bool is an int in Python, but a line number given as True is a mistake.
    if not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
        raise TypeError(f"{keyword}: {kind.__name__} expected, not {type(value).__name__}")
    return value


def _path_bytes(path):
    return os.fsencode(path)


class Scanner(_quirn._Scanner):
    """The settings of a scan, with the command's defaults and meanings.

    separators (-F) and quote_chars (-Q) are single bytes each: a str is taken as its UTF-8, so give
    an 8-bit code in bytes (b"\\xa7"). match_quotes (-m) keeps a quoted run as one token, filter_quotes
    (-f) removes its quote characters, case (-c) is "none", "upper" or "lower", pattern (-p) is a
    wildcard pattern that makes the scans count matches, start_line (-s) and end_line (-e) the first
    and last lines scanned (0: the first, the last). A value the command refuses raises ValueError
    with the command's reason.
    """

    def __init__(self, *, separators=" \t", quote_chars='"', match_quotes=False, filter_quotes=False,
                 case="none", pattern=None, start_line=0, end_line=0):
        settings = {
            "separators": separators,
            "quote_chars": quote_chars,
            "match_quotes": _checked_type("match_quotes", match_quotes, bool),
            "filter_quotes": _checked_type("filter_quotes", filter_quotes, bool),
            "case": _checked_type("case", case, str),
            "pattern": pattern,
            "start_line": _checked_type("start_line", start_line, int),
            "end_line": _checked_type("end_line", end_line, int),
        }
        super().__init__(
            separators=_text_bytes("separators", separators),
            quote_chars=_text_bytes("quote_chars", quote_chars),
            match_quotes=match_quotes,
            filter_quotes=filter_quotes,
            case=case,
            pattern=None if pattern is None else _text_bytes("pattern", pattern),
            start_line=start_line,
            end_line=end_line,
        )
        self._settings = settings

    @property
    def settings(self):
        """The keywords this scanner was made with, as a new dict."""
        return dict(self._settings)

    def __getattr__(self, name):
        if name in _DEFAULTS:
            return self._settings[name]
        raise AttributeError(f"'Scanner' object has no attribute '{name}'")

    def __repr__(self):
        changed = ", ".join(f"{key}={value!r}" for key, value in self._settings.items()
                            if value != _DEFAULTS[key])
        return f"quirn.Scanner({changed})"

    def __eq__(self, other):
        return isinstance(other, Scanner) and self._settings == other._settings

    def __hash__(self):
        return hash(tuple(self._settings.items()))

    def __reduce__(self):
        # A scanner travels as its settings: another process makes its own from them.
        return (_scanner_from_settings, (self.settings,))

    def tokenize(self, line):
        """The tokens of one line, as `quirn --line`: a list of str."""
        return self._tokenize(_text_bytes("line", line))

    def matches(self, token):
        """Whether the token matches the pattern, as `quirn --test`."""
        return self._matches(_text_bytes("token", token))

    def count(self, path):
        """The counts of one scan of the file, as `quirn -j 1 --count`; raises QuirnError.

        The scan releases the interpreter's lock, so threads may count files at once.
        """
        return Counts(*self._count(_path_bytes(path)))


    def lines(self, path):
        """The scanned lines of the file, as `quirn -j 1 --json` gives them: an iterator of Line(number,
        tokens), the tokens str as the JSON output decodes them. The file is read a piece at a time, so
        any size takes bounded memory; a failure raises QuirnError after the lines before it."""
        reader = _quirn._LineReader(self, _path_bytes(path), LINES_PIECE_SIZE)
        return _lines_of(reader)

    # Scans of one part of a file, from plain values, for programs that split the work (PartPlan).
    def survey_part(self, path, plan_origin, input_size, part):
        """The PartEnd of the part scanned from a fresh start, only counting, for PartPlan.take_survey."""
        return _parts.part_end(self._survey_part(_path_bytes(path), plan_origin, input_size, *part))

    def scan_part(self, path, plan_origin, input_size, part, start):
        """The PartEnd of the part scanned from `start` (PartPlan.start_of), only counting."""
        return _parts.part_end(self._count_part(_path_bytes(path), plan_origin, input_size, *part,
                                                tuple(start)))

    def write_json_part(self, path, plan_origin, input_size, part, start, out_path):
        """The PartEnd of the part scanned from `start`; its JSON lines go to the file out_path."""
        return _parts.part_end(self._write_json_part(_path_bytes(path), plan_origin, input_size, *part,
                                                     tuple(start), _path_bytes(out_path)))


# How much of a file lines() scans at a time.
LINES_PIECE_SIZE = 1 << 20


def _lines_of(reader):
    for piece in iter(reader.next_piece, None):
        yield from map(Line._make, piece)


def _scanner_from_settings(settings):
    return Scanner(**settings)
