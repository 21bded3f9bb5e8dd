# SPDX-License-Identifier: MIT
"""What the tests of the package quirn share: the command to hold it against, and hostile files."""

import json
import os
import random
import subprocess

import pytest

COMMAND = os.environ.get("QUIRN_COMMAND", "quirn")

# Keyword of quirn.Scanner -> the command's option.
_OPTIONS = {
    "separators": "-F",
    "quote_chars": "-Q",
    "case": "-c",
    "pattern": "-p",
    "start_line": "-s",
    "end_line": "-e",
}
_FLAGS = {"match_quotes": "-m", "filter_quotes": "-f"}


def escaped(value):
    """A text as the command's escapes spell every byte of it, so that any byte passes argv."""
    data = value.encode("utf-8") if isinstance(value, str) else bytes(value)
    return "".join(f"\\x{byte:02x}" for byte in data)


def command_arguments(settings):
    arguments = []
    for keyword, value in settings.items():
        if keyword in _FLAGS:
            if value:
                arguments.append(_FLAGS[keyword])
        elif keyword in ("separators", "quote_chars", "pattern"):
            arguments += [_OPTIONS[keyword], escaped(value)]
        else:
            arguments += [_OPTIONS[keyword], str(value)]
    return arguments


def run_command(*arguments):
    return subprocess.run([COMMAND, *arguments], capture_output=True, check=False)


class CommandFailure(Exception):
    """The command's exit status and message, as QuirnError should carry them."""

    def __init__(self, status, message):
        super().__init__(status, message)
        self.status = status
        self.message = message


def _checked(result):
    if result.returncode != 0:
        raise CommandFailure(result.returncode, result.stderr.decode("utf-8", "surrogateescape"))
    return result.stdout


def command_json(settings, path, *more):
    """The objects of `quirn -j 1 --json`; CommandFailure when it fails."""
    out = _checked(run_command("-j", "1", "--json", *more, *command_arguments(settings), os.fspath(path)))
    return [json.loads(line) for line in out.decode("utf-8").splitlines()]


def command_counts(settings, path):
    """(tokens, matches or None, lines) as `quirn -j 1 --count` and `--json` give them."""
    out = _checked(run_command("-j", "1", "--count", *command_arguments(settings), os.fspath(path)))
    figures = [int(line.split()[0 if "match" in line else 2]) for line in out.decode().splitlines()]
    matches = figures[1] if len(figures) > 1 else None
    return figures[0], matches, len(command_json(settings, path))


def command_message(failure, path):
    """The component's text in the command's message "quirn: PATH: TEXT"."""
    prefix = f"quirn: {os.fspath(path)}: "
    assert failure.message.startswith(prefix), failure.message
    return failure.message[len(prefix):].rstrip("\n")


def _random_text(seed, length):
    rng = random.Random(seed)
    pieces = [b"plain", b'"', b"\r\n", b"\r", b"\n", b"\0", b"\xc3\xa9", b"\xe9", b"\x80\x93",
              b"\xe2\x82\xac", b"\xc3", b"  ", b"\t", b"\xc9\x90"]
    out = bytearray()
    while len(out) < length:
        out += rng.choice(pieces) if rng.random() < 0.4 else bytes([rng.randrange(97, 123)])
    return bytes(out)


# Texts that reach every rule of the reader and the tokenizer; each is written to a file of its name.
HOSTILE_TEXTS = {
    "quotes open across lines": b'a "b c\nd e" f\n"g h\ni j\n"\nk "l\n',
    "every line end": b"a b\r\nc\rd\ne\n\rf\r\n\r\ng h\r",
    "no line end at the end": b"one two\nthree",
    "nuls": b"a\0b c\nd e\0\0f\n\0\n g\n",
    "lines longer than 8192": b"x" * 9000 + b" y\n" + b"a b\n" + b"p q " * 3000 + b"\r\n\"" + b"r " * 5000
    + b'"\nend\n',
    "utf-8 that case conversion grows": "\u0250\u0250 \u017f stra\u00dfe\n\u00c4\u00f6 \u0250x\n".encode(),
    "ctrl-z": b'a b\nc "d\x1ae f\ng h\n',
    "windows-1252": b"caf\xe9 \x80\x93 na\xefve\r\nd\xe9j\xe0 vu\n",
    "empty": b"",
    "many short lines": b"".join(b"w%d x\"%d y\n" % (i, i) for i in range(400)),
    "random": _random_text(7, 30000),
}

# Settings of the scans, each with the command's options beside them.
SETTINGS = {
    "defaults": {},
    "match quotes": {"match_quotes": True},
    "filter quotes": {"match_quotes": True, "filter_quotes": True},
    "upper case, pattern": {"case": "upper", "pattern": "*A*"},
    "lower case, pattern with classes": {"case": "lower", "pattern": "[a-f]?*", "match_quotes": True},
    "line range": {"start_line": 2, "end_line": 3, "match_quotes": True},
    "start after the end": {"start_line": 5000},
    "8-bit separators and quotes": {"separators": b" \xe9\t", "quote_chars": b"\"\x93", "match_quotes": True},
    "quote letters": {"quote_chars": "ae", "match_quotes": True, "case": "upper"},
}


@pytest.fixture
def hostile_file(tmp_path, request):
    """The file of one of HOSTILE_TEXTS, named by the test's parameter."""
    path = tmp_path / "text.txt"
    path.write_bytes(HOSTILE_TEXTS[request.param])
    return path


def hostile_file_table():
    return pytest.mark.parametrize("hostile_file", list(HOSTILE_TEXTS), indirect=True)


def settings_table():
    return pytest.mark.parametrize("settings", list(SETTINGS.values()), ids=list(SETTINGS))
