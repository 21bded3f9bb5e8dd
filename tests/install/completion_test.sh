#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of quirn and quirn-demo, loaded as bash-completion loads it: one completion
# request per row, each in a fresh directory of sample files.
# Usage: completion_test.sh BASH_COMPLETION QUIRN_DIR [ZSH_COMPLETION] (QUIRN_DIR holds the quirn program,
# whose --help gives the options).
set -euo pipefail
here=$(realpath "$(dirname "$0")")
completion=$(realpath "$1")
PATH=$(realpath "$2"):$PATH
zsh_completion=${3:+$(realpath "$3")}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir nothing
touch notes.txt other.txt

# Completion functions run in the interactive shell's settings, not under errexit or nounset.
set +eu
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"
for command in quirn quirn-demo; do
  complete -p "$command" >/dev/null || { echo "no completion registered for $command" >&2; exit 1; }
done

requests=0 failures=0
# check NAME EXPECTED WORD...: completes the last WORD of the command line WORD... and compares the
# replies, sorted by byte, with EXPECTED.
check() {
  local name=$1 expected=$2
  shift 2
  requests=$((requests + 1))
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p "$1" | sed -E 's/.*-F ([^ ]+).*/\1/')
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
  if [[ $got != "$expected" ]]; then
    echo "FAILED $name: '${COMP_LINE}' gave '$got', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}

check "long option" "--separators" quirn --sep
check "options sharing a start" "--output --output-separator --overwrite" quirn --o
check "case modes" "lower none upper" quirn -c ""
check "case mode begun" "upper" quirn --case u
check "file names" "notes.txt nothing" quirn no
check "file after options" "other.txt" quirn -m -F , ot
check "form file" "notes.txt nothing" quirn --form no
check "output file" "other.txt" quirn -o ot
check "separators are free text" "" quirn -F no
check "pattern is free text" "" quirn -p no
check "demo options" "--help --help-all" quirn-demo --he
check "demo version" "--version" quirn-demo --v
check "demo starts in a directory" "nothing" quirn-demo no

# zsh: the completion registers itself for both programs and offers every option of quirn --help.
if [[ -n $zsh_completion ]]; then
  requests=$((requests + 1))
  registered=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D; print -r -- "$_comps[quirn] $_comps[quirn-demo]"' \
    zsh "$(dirname "$zsh_completion")")
  if [[ $registered != "_quirn _quirn" ]]; then
    echo "FAILED zsh: the completion is registered as '$registered'" >&2
    failures=$((failures + 1))
  fi
  requests=$((requests + 1))
  from_help=$(quirn --help | awk -f "$here/help_options.awk" | LC_ALL=C sort -u)
  from_zsh=$(sed -n '/^  \*)/,/;;/p' "$zsh_completion" | grep -v _arguments | grep -oE -- "(^|[^a-z-])--?[A-Za-z][a-z-]*" |
    grep -oE -- "--?[A-Za-z][a-z-]*" | LC_ALL=C sort -u)
  if [[ $from_help != "$from_zsh" ]]; then
    echo "FAILED zsh: options of quirn --help (<) and of $zsh_completion (>) differ:" >&2
    diff <(echo "$from_help") <(echo "$from_zsh") | grep '^[<>]' >&2
    failures=$((failures + 1))
  fi
fi

if ((failures > 0)); then
  echo "$failures completion requests failed" >&2
  exit 1
fi
echo "$requests completion requests answered as expected"
