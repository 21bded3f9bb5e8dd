# SPDX-License-Identifier: MIT
"""quirn: Quirn's text scans for Python.

A Scanner holds the settings of the command `quirn`; its tokenize, matches, count and lines give what
`quirn --line`, `--test`, `--count` and `--json` give. quirn.dask runs the same scans on a Dask cluster.
"""

from ._errors import QuirnError
from ._parts import Part, PartEnd, PartFailure, PartPlan, PartStart
from ._scanner import Counts, Line, Scanner
from ._version import __version__

__all__ = ["Counts", "Line", "Part", "PartEnd", "PartFailure", "PartPlan", "PartStart", "QuirnError", "Scanner",
           "__version__"]
