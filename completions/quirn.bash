# SPDX-License-Identifier: MIT
# bash completion for quirn and quirn-demo: their options, the modes of -c, and file names.
# Installed as completions/quirn and completions/quirn-demo, where bash-completion loads it on demand.

_comp_quirn() {
  local cur prev words cword split
  _init_completion -s || return

  case $prev in
    -c | --case)
      mapfile -t COMPREPLY < <(compgen -W 'none upper lower' -- "$cur")
      return
      ;;
    --form | -o | --output)
      _filedir
      return
      ;;
    -F | --separators | -Q | --quote-chars | -s | --start-line | -e | --end-line | -p | --pattern | \
      --output-separator | --embrace | --line | -h | --help | --version)
      return # free text, or nothing may follow
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    # The options as the program lists them (in its Options section), so the two cannot drift apart.
    local options
    options=$("$1" --help 2>/dev/null | sed -n '/^Options:/,/^$/p' | _parse_help -)
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    if [[ ${COMPREPLY-} == *= ]]; then compopt -o nospace; fi
    return
  fi
  _filedir
}
complete -F _comp_quirn quirn

_comp_quirn_demo() {
  # shellcheck disable=SC2034 # _init_completion sets all four; only cur is read here
  local cur prev words cword
  _init_completion || return

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-h --help --help-all -v --version' -- "$cur")
    return
  fi
  _filedir -d # the directory to start in
}
complete -F _comp_quirn_demo quirn-demo
