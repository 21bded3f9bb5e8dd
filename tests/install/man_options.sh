#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keeps a program's --help and its manual page in step: every option that --help lists has an entry
# (".It Fl ...") in the page, and every entry is an option that --help lists; and the two list the
# options in the same order, each with the same argument.
# Usage: man_options.sh [--optional] PROGRAM PAGE. With --optional, a program whose --help lists no
# options (one that does not take --help yet) skips the test (exit 77) instead of failing it.
set -euo pipefail
optional=false
[[ $1 == --optional ]] && { optional=true; shift; }
program=$1 page=$2

help_options() {
  awk -f "$(dirname "$0")/help_options.awk" | sort -u
}

help_option_rows() {
  awk -v rows=1 -f "$(dirname "$0")/help_options.awk"
}

# The page's entries in order, one line each of the last name and the argument in lower case:
# ".It Fl c , Fl \-case Cm none | upper | lower" gives "--case none|upper|lower".
page_option_rows() {
  awk '/^\.It Fl / {
         name = ""; argument = ""
         for (i = 2; i <= NF; i++) {
           if ($i == "Fl" && argument == "") { name = $(i + 1); gsub(/\\-/, "-", name); name = "-" name; i++ }
           else if ($i != "," && $i != "Ar" && $i != "Cm") argument = argument (argument == "" ? "" : " ") $i
         }
         gsub(/ \| /, "|", argument)
         print name (argument == "" ? "" : " " tolower(argument))
       }' "$page"
}

# The options named in the page's ".It Fl NAME , Fl \-NAME ..." entries.
page_options() {
  awk '/^\.It Fl / {
         for (i = 2; i < NF; i++) if ($i == "Fl") { name = $(i + 1); gsub(/\\-/, "-", name); print "-" name }
       }' "$page" | sort -u
}

# First without a display, where a GUI program that answers --help before it looks for a display
# answers at once; then on Qt's offscreen platform, where one that takes no --help yet opens its window
# and is stopped after a few seconds.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" --help 2>/dev/null || true)
from_help=$(help_options <<<"$help")
if [[ -z $from_help ]] && $optional; then
  runtime=$(mktemp -d)
  help=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$runtime timeout 5 "$program" --help 2>/dev/null || true)
  from_help=$(help_options <<<"$help")
  rm -rf "$runtime"
fi
if [[ -z $from_help ]]; then
  if $optional; then
    echo "$program --help lists no options: skipped"
    exit 77
  fi
  echo "$program --help lists no options" >&2
  exit 1
fi
from_page=$(page_options)
if [[ -z $from_page ]]; then
  echo "$page has no option entries" >&2
  exit 1
fi
if ! diff <(echo "$from_help") <(echo "$from_page") >/dev/null; then
  echo "options of $program --help (<) and of $page (>) differ:" >&2
  diff <(echo "$from_help") <(echo "$from_page") | grep '^[<>]' >&2
  exit 1
fi
rows_from_help=$(help_option_rows <<<"$help")
rows_from_page=$(page_option_rows)
if ! diff <(echo "$rows_from_help") <(echo "$rows_from_page") >/dev/null; then
  echo "the options of $program --help (<) and of $page (>) differ in order or argument:" >&2
  diff <(echo "$rows_from_help") <(echo "$rows_from_page") | grep '^[<>]' >&2
  exit 1
fi
echo "$(wc -l <<<"$from_help") options, the same with their arguments and in the same order in --help and in $(basename "$page")"
