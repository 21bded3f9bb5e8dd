# SPDX-License-Identifier: MIT
"""python3 -m quirn.dask: the command's counts and JSON lines, scanned on a Dask cluster.

    python3 -m quirn.dask [--scheduler ADDRESS] [options] --count FILE...
    python3 -m quirn.dask [--scheduler ADDRESS] [options] --json FILE

prints what `quirn --count` or `quirn --json` prints. Without --scheduler, a local cluster runs for the
call. The workers must see the same paths and have the same version of quirn; --json writes its parts
to the current directory, which the workers must share.
"""

import argparse
import os
import shutil
import sys
import tempfile

import quirn
from quirn import _quirn
from quirn.dask import DEFAULT_PART_SIZE, VersionMismatch, count, write_json

IO_FAILURE = 4
USAGE_ERROR = 64


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        _fail(message, USAGE_ERROR)


def _fail(message, status):
    print(f"quirn: {message}", file=sys.stderr)
    if status == USAGE_ERROR:
        print("Run 'python3 -m quirn.dask --help' for more information.", file=sys.stderr)
    sys.exit(status)


def _escaped(value):
    return _quirn._decode_escapes(os.fsencode(value))


def _parser():
    parser = _Parser(prog="python3 -m quirn.dask", add_help=False,
                     description="Counts the tokens of files, or prints one file's JSON lines, as quirn "
                                 "does, on a Dask cluster.")
    parser.add_argument("--help", action="help", help="Print this help message and exit")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="The scheduler to run on (default: a local cluster for this call)")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="Workers of the local cluster (default: the cores this process may use)")
    parser.add_argument("--part-size", type=int, default=DEFAULT_PART_SIZE, metavar="BYTES",
                        help="Size of the parts of a large file (default: 64 MiB)")
    parser.add_argument("-F", "--separators", type=_escaped, metavar="CHARS",
                        help="Separator characters (default: space and TAB)")
    parser.add_argument("-Q", "--quote-chars", type=_escaped, metavar="CHARS",
                        help="Quote characters (default: \")")
    parser.add_argument("-m", "--match-quotes", action="store_true",
                        help="Keep a quoted run, separators included, as one token")
    parser.add_argument("-f", "--filter-quotes", action="store_true",
                        help="With -m, remove the quote characters from tokens")
    parser.add_argument("-c", "--case", choices=["none", "upper", "lower"], metavar="MODE",
                        help="Convert each line's case before tokenizing: none, upper or lower")
    parser.add_argument("-p", "--pattern", type=_escaped, metavar="PATTERN",
                        help="Wildcard pattern; the count then counts the tokens that match")
    parser.add_argument("-s", "--start-line", type=int, metavar="N", help="First line to scan (0 counts as 1)")
    parser.add_argument("-e", "--end-line", type=int, metavar="N",
                        help="Last line to scan (0: the end of the file)")
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--count", action="store_true", help="Print the totals, as quirn --count")
    mode.add_argument("--json", action="store_true", help="Print one JSON object per line, as quirn --json")
    parser.add_argument("files", nargs="+", metavar="FILE",
                        help="The files to scan, at the same paths on every worker")
    return parser


def _scanner(options):
    keywords = {name: getattr(options, name) for name in
                ("separators", "quote_chars", "case", "pattern", "start_line", "end_line")}
    keywords = {name: value for name, value in keywords.items() if value is not None}
    return quirn.Scanner(match_quotes=options.match_quotes, filter_quotes=options.filter_quotes, **keywords)


def _print_counts(scanner, counts):
    out = sys.stdout
    matching = scanner.pattern is not None
    if len(counts) == 1:
        (figures,) = counts.values()
        out.write(f"File contains {figures.tokens} tokens\n")
        if matching:
            out.write(f"{figures.matches} tokens match\n")
        return
    for path, figures in counts.items():
        out.write(f"{figures.tokens} {figures.matches} {path}\n" if matching else f"{figures.tokens} {path}\n")
    tokens = sum(f.tokens for f in counts.values())
    matches = sum(f.matches for f in counts.values()) if matching else None
    out.write(f"{tokens} {matches} total\n" if matching else f"{tokens} total\n")


def _print_json(scanner, path, client, part_size):
    with tempfile.NamedTemporaryFile(dir=".", prefix=".quirn-json-") as joined:
        try:
            write_json(scanner, path, joined.name, client=client, part_size=part_size)
        finally:
            sys.stdout.flush()
            with open(joined.name, "rb") as result:
                shutil.copyfileobj(result, sys.stdout.buffer)
            sys.stdout.flush()


def _run(options, client):
    scanner = _scanner(options)
    if options.count:
        _print_counts(scanner, count(scanner, options.files, client=client, part_size=options.part_size))
    else:
        _print_json(scanner, options.files[0], client, options.part_size)


def main(arguments=None):
    options = _parser().parse_args(arguments)
    if options.json and len(options.files) > 1:
        _fail("--json takes one FILE", USAGE_ERROR)
    try:
        if options.scheduler is None:
            from quirn.dask._cluster import cluster_client  # pylint: disable=import-outside-toplevel
            with cluster_client(None, workers=options.workers) as client:
                _run(options, client)
        else:
            from distributed import Client  # pylint: disable=import-outside-toplevel
            with Client(options.scheduler, timeout=30) as client:
                _run(options, client)
    except quirn.QuirnError as error:
        _fail(str(error), error.errnum)
    except ValueError as error:
        _fail(str(error), USAGE_ERROR)
    except (VersionMismatch, OSError) as error:
        _fail(str(error), IO_FAILURE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
