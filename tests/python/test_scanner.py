# SPDX-License-Identifier: MIT
"""quirn.Scanner: its settings and their checks, pickling, tokenize and matches, against the command."""

import json
import pickle

import pytest

import quirn
from conftest import command_arguments, escaped, run_command


def test_defaults_are_the_commands():
    scanner = quirn.Scanner()
    line = 'a b\t"c d"  e,f'
    out = run_command("--json", "--line", line)
    assert scanner.tokenize(line) == json.loads(out.stdout)["tokens"]
    assert scanner.settings == {"separators": " \t", "quote_chars": '"', "match_quotes": False,
                                "filter_quotes": False, "case": "none", "pattern": None,
                                "start_line": 0, "end_line": 0}


# Values the command refuses with a reason of its own: the keyword, its value, and the command's option.
REFUSED_LIKE_THE_COMMAND = {
    "multi-byte separator": ("separators", "a\u00e9", "--separators"),
    "multi-byte quote": ("quote_chars", "\u20ac", "--quote-chars"),
    "separators over 255": ("separators", "x" * 256, "--separators"),
    "quotes over 255": ("quote_chars", "q" * 256, "--quote-chars"),
    "pattern over 255": ("pattern", "*" * 256, "--pattern"),
}


@pytest.mark.parametrize("keyword, value, option", REFUSED_LIKE_THE_COMMAND.values(),
                         ids=REFUSED_LIKE_THE_COMMAND)
def test_refused_values_give_the_commands_reason(keyword, value, option):
    result = run_command(option, value, "--line", "x")
    assert result.returncode == 64
    command_reason = result.stderr.decode().splitlines()[0].removeprefix(f"quirn: {option}: ")
    with pytest.raises(ValueError) as raised:
        quirn.Scanner(**{keyword: value})
    assert str(raised.value) == f"{keyword}: {command_reason}"


# Values that only Python can give, refused with reasons of their own.
REFUSED = {
    "unknown case": ({"case": "UPPER"}, ValueError, "case: 'UPPER' is not one of none, upper, lower"),
    "start line past 32 bits": ({"start_line": 2**31}, ValueError,
                                "start_line: 2147483648 is not a 32-bit line number"),
    "end line below 32 bits": ({"end_line": -2**31 - 1}, ValueError,
                               "end_line: -2147483649 is not a 32-bit line number"),
    "separators not text": ({"separators": 5}, TypeError, "separators: str or bytes expected, not int"),
    "flag not a bool": ({"match_quotes": 1}, TypeError, "match_quotes: bool expected, not int"),
    "line number a bool": ({"start_line": True}, TypeError, "start_line: int expected, not bool"),
    "case not text": ({"case": None}, TypeError, "case: str expected, not NoneType"),
}


@pytest.mark.parametrize("settings, kind, message", REFUSED.values(), ids=REFUSED)
def test_refused_values(settings, kind, message):
    with pytest.raises(kind) as raised:
        quirn.Scanner(**settings)
    assert str(raised.value) == message


def test_settings_are_keywords_only():
    with pytest.raises(TypeError):
        quirn.Scanner(" ")  # pylint: disable=too-many-function-args


PICKLED = {
    "defaults": {},
    "every setting": {"separators": b",\xa7", "quote_chars": "'", "match_quotes": True, "filter_quotes": True,
                      "case": "lower", "pattern": "a*[!b]", "start_line": 3, "end_line": 9},
}


@pytest.mark.parametrize("settings", PICKLED.values(), ids=PICKLED)
def test_a_scanner_pickles_as_its_settings(settings):
    scanner = quirn.Scanner(**settings)
    copy = pickle.loads(pickle.dumps(scanner))
    assert copy == scanner and copy is not scanner
    assert copy.settings == scanner.settings
    line = "'A b' c,\xa7d"
    assert copy.tokenize(line) == scanner.tokenize(line)


def test_attributes_and_repr_show_the_settings():
    scanner = quirn.Scanner(pattern="x*", start_line=2)
    assert (scanner.pattern, scanner.start_line, scanner.case) == ("x*", 2, "none")
    assert repr(scanner) == "quirn.Scanner(pattern='x*', start_line=2)"


LINES = {
    "plain": "say hi  there\tnow",
    "quotes": 'say "hi there" now "open',
    "nul cuts the line": "a b\0c d",
    "utf-8 grown by case": "\u0250\u0250 stra\u00dfe \u017f",
    "windows-1252": b"caf\xe9 \x80\x93 \x81\x8d",
    "8192 characters": "ab " * 2730 + "xy",
    "empty": "",
}
LINE_SETTINGS = {
    "defaults": {},
    "match and filter quotes, upper": {"match_quotes": True, "filter_quotes": True, "case": "upper"},
    "lower, 8-bit separators": {"case": "lower", "separators": b" \xe9"},
}


@pytest.mark.parametrize("settings", LINE_SETTINGS.values(), ids=LINE_SETTINGS)
@pytest.mark.parametrize("line", LINES.values(), ids=LINES)
def test_tokenize_is_the_commands_line(line, settings):
    result = run_command("--json", "--line", escaped(line), *command_arguments(settings))
    assert result.returncode == 0, result.stderr
    assert quirn.Scanner(**settings).tokenize(line) == json.loads(result.stdout)["tokens"]


def test_a_line_over_8192_characters_is_refused():
    with pytest.raises(ValueError) as raised:
        quirn.Scanner().tokenize("x" * 8193)
    assert str(raised.value) == "line: value longer than 8192 characters"


TOKENS = ["abc", "ABC", "a1", "7up", "", "caf\u00e9", b"caf\xe9", "\u0250x", "a*b", "[x]"]
PATTERNS = {
    "star": {"pattern": "a*"},
    "digits and any": {"pattern": "#?*"},
    "class, upper": {"pattern": "[a-c]*", "case": "upper"},
    "utf-8 any": {"pattern": "caf?"},
    "empty": {"pattern": ""},
}


@pytest.mark.parametrize("settings", PATTERNS.values(), ids=PATTERNS)
def test_matches_is_the_commands_test(settings):
    scanner = quirn.Scanner(**settings)
    for token in TOKENS:
        result = run_command(*command_arguments(settings), "--test", escaped(token))
        assert scanner.matches(token) == (result.returncode == 0), token


def test_matches_needs_a_pattern():
    with pytest.raises(ValueError) as raised:
        quirn.Scanner().matches("x")
    assert str(raised.value) == "matches: the scanner has no pattern"
