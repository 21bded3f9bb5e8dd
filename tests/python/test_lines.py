# SPDX-License-Identifier: MIT
"""Scanner.lines and PartPlan against `quirn -j 1 --json` and `--count` on hostile files, at piece and
part sizes down to one line per part."""

import json

import pytest

import quirn
import quirn._scanner
from conftest import (CommandFailure, command_arguments, command_counts, command_message, hostile_file_table,
                      run_command, settings_table)

SIZES = {"one line per part": 1, "a few lines per part": 23, "one part": 1 << 20}


def expected_lines(settings, path):
    """The command's lines, and its failure as (errnum, errtext), or None."""
    result = run_command("-j", "1", "--json", *command_arguments(settings), str(path))
    lines = [quirn.Line(o["line"], o["tokens"]) for o in map(json.loads, result.stdout.decode().splitlines())]
    if result.returncode == 0:
        return lines, None
    failure = CommandFailure(result.returncode, result.stderr.decode("utf-8", "surrogateescape"))
    return lines, (failure.status, command_message(failure, path))


def scanned_lines(settings, path):
    lines = []
    try:
        for line in quirn.Scanner(**settings).lines(path):
            lines.append(line)
    except quirn.QuirnError as error:
        return lines, (error.errnum, error.errtext)
    return lines, None


@pytest.mark.parametrize("size", SIZES.values(), ids=SIZES)
@settings_table()
@hostile_file_table()
def test_lines_are_the_commands_json(hostile_file, settings, size, monkeypatch):
    monkeypatch.setattr(quirn._scanner, "LINES_PIECE_SIZE", size)
    assert scanned_lines(settings, hostile_file) == expected_lines(settings, hostile_file)


def test_lines_of_a_missing_file_raise_at_once(tmp_path):
    with pytest.raises(quirn.QuirnError) as raised:
        next(quirn.Scanner().lines(tmp_path / "missing"))
    assert (raised.value.errnum, raised.value.errtext) == (1, "File Does not exist")


def join_in_waves(scanner, path, plan):
    """Every part scanned at once, then those to scan again at once, until the plan is finished."""
    if plan.needs_survey:
        for index, part in enumerate(plan.parts):
            plan.take_survey(index, scanner.survey_part(path, plan.origin, plan.input_size, part))
    waves = 0
    while not plan.finished:
        wave = [(i, plan.start_of(i)) for i in range(len(plan)) if plan.verdict_of(i) == "scan"]
        ends = [scanner.scan_part(path, plan.origin, plan.input_size, plan.parts[i], s) for i, s in wave]
        for (index, start), end in zip(wave, ends):
            plan.take(index, start, end)
        waves += 1
    return waves


@pytest.mark.parametrize("size", SIZES.values(), ids=SIZES)
@settings_table()
@hostile_file_table()
def test_a_part_plan_joins_counts_like_the_command(hostile_file, settings, size):
    scanner = quirn.Scanner(**settings)
    file_size = hostile_file.stat().st_size
    parts = quirn.PartPlan.cut_at_line_ends(hostile_file, file_size, size) or [quirn.Part(0, -1)]
    plan = quirn.PartPlan(scanner, parts, file_size)
    waves = join_in_waves(scanner, hostile_file, plan)
    try:
        tokens, matches, _ = command_counts(settings, hostile_file)
        assert plan.failure is None
        assert (plan.tokens_scanned, plan.tokens_matched if scanner.pattern is not None else None) == (
            tokens, matches)
    except CommandFailure as failure:
        assert (plan.failure.errnum, plan.failure.errtext) == (failure.status,
                                                               command_message(failure, hostile_file))
    assert waves <= 2 or len(plan) == 0


def test_a_part_plan_refuses_parts_that_leave_a_gap():
    with pytest.raises(ValueError):
        quirn.PartPlan(quirn.Scanner(), [quirn.Part(0, 10), quirn.Part(12, -1)], 100)
