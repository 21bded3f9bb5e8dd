# SPDX-License-Identifier: MIT
"""Scanner.count and QuirnError against `quirn -j 1 --count` on hostile files."""

import errno
import os
import pickle
import socket
import threading

import pytest

import quirn
from conftest import (CommandFailure, command_counts, command_message, hostile_file_table, run_command,
                      settings_table)


def expected_counts(settings, path):
    """The command's counts, or the QuirnError its failure should be."""
    try:
        return quirn.Counts(*command_counts(settings, path))
    except CommandFailure as failure:
        return (failure.status, command_message(failure, path))


def counted(settings, path):
    try:
        return quirn.Scanner(**settings).count(path)
    except quirn.QuirnError as error:
        return (error.errnum, error.errtext)


@settings_table()
@hostile_file_table()
def test_count_is_the_commands(hostile_file, settings):
    assert counted(settings, hostile_file) == expected_counts(settings, hostile_file)


def test_count_takes_any_path_type(tmp_path):
    path = tmp_path / "t\u00e9xt"
    path.write_bytes(b"a b\nc\n")
    scanner = quirn.Scanner()
    assert scanner.count(path) == scanner.count(os.fsencode(path)) == scanner.count(str(path)) == (3, None, 2)


FAILURES = {
    "missing file": (lambda d: d / "missing", {}, 1, "File Does not exist"),
    "directory": (lambda d: d, {}, 1, "File Does not exist"),
    "fewer lines than start_line": (lambda d: d / "two", {"start_line": 3}, 2, None),
}


@pytest.mark.parametrize("where, settings, number, text", FAILURES.values(), ids=FAILURES)
def test_failures_raise_the_components_error(tmp_path, where, settings, number, text):
    (tmp_path / "two").write_bytes(b"a\nb\n")
    path = where(tmp_path)
    with pytest.raises(quirn.QuirnError) as raised:
        quirn.Scanner(**settings).count(path)
    error = raised.value
    assert isinstance(error, OSError)
    assert (error.errnum, error.filename) == (number, os.fspath(path))
    assert error.errtext == (text or expected_counts(settings, path)[1])
    assert str(error) == f"{os.fspath(path)}: {error.errtext}"


def test_a_file_that_cannot_be_opened_fails_with_4_and_the_systems_reason(tmp_path):
    # A socket's name exists, but open() refuses it, even for root.
    path = tmp_path / "socket"
    with socket.socket(socket.AF_UNIX) as listener:
        listener.bind(os.fspath(path))
        with pytest.raises(quirn.QuirnError) as raised:
            quirn.Scanner().count(path)
        failure = run_command("-j", "1", "--count", os.fspath(path))
    error = raised.value
    assert (error.errnum, error.errno, error.filename) == (failure.returncode, errno.ENXIO, os.fspath(path))
    assert str(error) == error.errtext == failure.stderr.decode().removeprefix("quirn: ").rstrip("\n")


def test_a_path_over_255_characters_is_refused(tmp_path):
    with pytest.raises(ValueError) as raised:
        quirn.Scanner().count("/" + "p" * 255)
    assert str(raised.value) == "path: file name longer than 255 characters: /" + "p" * 255


def test_quirn_error_pickles_whole():
    error = quirn.QuirnError(4, "cannot open /x: Permission denied", "/x", errno.EACCES)
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), copy.errnum, copy.errtext, copy.filename, copy.errno, str(copy)) == (
        quirn.QuirnError, 4, error.errtext, "/x", errno.EACCES, str(error))


def test_a_count_releases_the_interpreters_lock(tmp_path):
    # The count reads a FIFO that this thread fills only while the count runs: if the count held the
    # lock, this thread could not write, and the count would never end.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    results = []
    counting = threading.Thread(target=lambda: results.append(quirn.Scanner().count(fifo)), daemon=True)
    counting.start()
    with open(fifo, "wb") as writer:
        for _ in range(100):
            writer.write(b"a b c\n")
    counting.join(timeout=60)
    assert results == [(300, None, 100)]
