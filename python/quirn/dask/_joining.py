# SPDX-License-Identifier: MIT
"""A large file's parts on the cluster, joined by the component's PartPlan: the survey of every part
when the plan needs one, a first wave of every part, then the parts to scan again all at once, wave
after wave; a part scanned from a wrong start is only scanned again once its start is firm, so in the
worst case (a file that changes) the waves become the chain in order."""

import os

from .. import _quirn
from .._parts import PartPlan
from ._batches import file_size


def measure(path, part_size):
    """What planning a file needs: its size, and its parts when it is larger than part_size (None when
    it is not, or cannot be read). Run where the file is, on a worker."""
    size = file_size(path)
    parts = PartPlan.cut_at_line_ends(path, size, part_size) if size > part_size else None
    return size, parts


def plan_of(scanner, measured, numbers_shown):
    """The plan of a file that measure() cut into parts."""
    size, parts = measured
    return PartPlan(scanner, parts, size, numbers_shown=numbers_shown)


class FileJoin:
    """One file's plan, and the scans it asks for: submit_survey(index, part) and
    submit_scan(index, part, start) give futures of a part's end, which take_survey and take receive."""

    def __init__(self, plan, submit_survey, submit_scan):
        self.plan = plan
        self._submit_survey = submit_survey
        self._submit_scan = submit_scan
        self.starts = {}  # the start of each part's latest scan

    def survey_wave(self):
        if not self.plan.needs_survey:
            return []
        return [(index, self._submit_survey(index, part)) for index, part in enumerate(self.plan.parts)]

    def take_survey(self, index, end):
        self.plan.take_survey(index, end)

    def scan_wave(self):
        """Futures of the parts that the plan says to scan now, each with its index and start."""
        wave = []
        for index, part in enumerate(self.plan.parts):
            if self.plan.verdict_of(index) == "scan":
                start = self.plan.start_of(index)
                wave.append((index, start, self._submit_scan(index, part, start)))
        return wave

    def take(self, index, start, end):
        self.starts[index] = start
        self.plan.take(index, start, end)

    def lines_read(self):
        """The lines the accepted parts read, those before each part's start not counted twice."""
        return sum(self.plan.end_of(i).line_number - self.starts[i].lines_before
                   for i in range(self.plan.accepted_count))

    def raise_failure(self, path):
        failure = self.plan.failure
        if failure is not None:
            _quirn._raise_part_failure(os.fsencode(path), tuple(failure))


class JsonJoin(FileJoin):
    """A file's join whose scans write their JSON lines to files of their own, of which it keeps the
    latest of each part, and removes the others."""

    def __init__(self, plan, submit_survey, submit_scan):
        super().__init__(plan, submit_survey, submit_scan)
        self.part_files = {}

    def take(self, index, start, end):
        end, part_file = end
        old = self.part_files.get(index)
        if old is not None and old != part_file:
            remove_if_there(old)
        self.part_files[index] = part_file
        super().take(index, start, end)

    def accepted_files(self):
        return [self.part_files[i] for i in range(self.plan.accepted_count)]

    def remove_files(self):
        for part_file in self.part_files.values():
            remove_if_there(part_file)
        self.part_files.clear()


def remove_if_there(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def run(client, joins):
    """Runs every join's waves on the cluster, all files' waves at once, until every plan is finished."""
    surveys = [(join, index, future) for join in joins for index, future in join.survey_wave()]
    for (join, index, _), end in zip(surveys, client.gather([future for *_, future in surveys])):
        join.take_survey(index, end)
    while not all(join.plan.finished for join in joins):
        wave = [(join, index, start, future) for join in joins if not join.plan.finished
                for index, start, future in join.scan_wave()]
        if not wave:
            raise RuntimeError("the part plan has parts left, but none to scan")
        for (join, index, start, _), result in zip(wave, client.gather([future for *_, future in wave])):
            join.take(index, start, result)
