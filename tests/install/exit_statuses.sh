#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keeps the exit status table the same in the three places that state it: the program's --help, its
# manual page and the README. Every row, a status and what it means, must read the same in all three,
# once markup, line breaks, letter case and a closing full stop are set aside.
# Usage: exit_statuses.sh PROGRAM PAGE README
set -euo pipefail
program=$1 page=$2 readme=$3

# Prints "STATUS<TAB>MEANING" rows, the meaning in lower case on one line with single spaces.
normalise() {
  awk -F '\t' '{
    text = tolower($2)
    gsub(/`/, "", text); gsub(/[ \t]+/, " ", text); sub(/^ /, "", text); sub(/[ .]+$/, "", text)
    print $1 "\t" text
  }'
}

# --help: the rows of "Exit status:", "  STATUS  MEANING" with deeper indented continuation lines.
from_help() {
  "$program" --help | awk '
    /^Exit status:/ { on = 1; next }
    on && /^[^ ]/ { on = 0 }
    on && /^  [0-9]+ / { if (row != "") print row; row = $1 "\t" substr($0, index($0, $1) + length($1)); next }
    on && row != "" && /^      / { row = row " " $0 }
    END { if (row != "") print row }'
}

# The page rendered without line breaks: the rows of EXIT STATUS, "     STATUS<TAB>     MEANING".
from_page() {
  mandoc -T ascii -O width=1000 "$page" | col -b | awk '
    /^EXIT STATUS/ { on = 1; next }
    on && /^[^ \t]/ && NF > 0 { on = 0 }
    on && /^ +[0-9]+\t/ { status = $1; sub(/^ +[0-9]+\t/, ""); print status "\t" $0 }'
}

# The README: the rows "| STATUS | MEANING |" of the table after "Exit status:".
from_readme() {
  awk '
    /^Exit status:/ { on = 1; next }
    on && /^#/ { on = 0 }
    on && /^\| *[0-9]+ *\|/ {
      line = $0; sub(/^\| */, "", line); sub(/ *\| *$/, "", line)
      bar = index(line, "|")
      status = substr(line, 1, bar - 1); sub(/ +$/, "", status)
      print status "\t" substr(line, bar + 1)
    }' "$readme"
}

# Fails when a source has no rows, so that a table the reading above no longer finds cannot pass.
rows_found() {
  if [[ -z $2 ]]; then
    echo "no exit status rows found in $1" >&2
    exit 1
  fi
}

differs=0
# Compares a source's rows with those of --help.
compare() {
  if ! diff <(echo "$help_rows") <(echo "$2") >/dev/null; then
    echo "exit statuses of $program --help (<) and of $1 (>) differ:" >&2
    diff <(echo "$help_rows") <(echo "$2") | grep '^[<>]' >&2
    differs=1
  fi
}

help_rows=$(from_help | normalise)
page_rows=$(from_page | normalise)
readme_rows=$(from_readme | normalise)
rows_found "--help" "$help_rows"
rows_found "$page" "$page_rows"
rows_found "$readme" "$readme_rows"
compare "$page" "$page_rows"
compare "$readme" "$readme_rows"
if [[ $differs -eq 0 ]]; then
  echo "$(wc -l <<<"$help_rows") exit statuses, the same in --help, $(basename "$page") and $(basename "$readme")"
fi
exit "$differs"
