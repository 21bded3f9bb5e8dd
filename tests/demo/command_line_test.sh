#!/usr/bin/env bash
# The options of quirn-demo, one case a line: --help and --version answer without a display, a usage
# error ends with status 64 whether a display is there or not, and without a display the program says
# how to run it. Usage: command_line_test.sh QUIRN_DEMO VERSION
set -uo pipefail
demo=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME DISPLAY(none|offscreen) EXPECTED_STATUS EXPECTED_TEXT ARGUMENTS...
check() {
  local name=$1 display=$2 expected=$3 text=$4
  shift 4
  local environment=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
  [[ $display == offscreen ]] && environment+=(QT_QPA_PLATFORM=offscreen)
  local status=0
  timeout 20 "${environment[@]}" "$demo" "$@" >"$work/out" 2>&1 || status=$?
  if [[ $status -ne $expected ]] || ! grep -qF -- "$text" "$work/out"; then
    echo "FAIL $name: status $status (expected $expected), output:"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

check "help without a display" none 0 "Usage: quirn-demo [options] [directory]" --help
check "short help" none 0 "The directory whose files the demo lists first" -h
check "version without a display" none 0 "quirn-demo $version" --version
check "no display" none 1 "xvfb-run -a quirn-demo"
check "the toolkit's own options without a display" none 1 "xvfb-run -a quirn-demo" -style fusion -reverse
for display in none offscreen; do
  check "unknown option ($display)" $display 64 "Unknown option 'bogus'" --bogus
  check "unknown option after a directory ($display)" $display 64 "Unknown option 'bogus'" "$work" --bogus
  check "missing value ($display)" $display 64 "Missing value after '-style'" -style
  check "missing directory ($display)" $display 64 "$work/missing is not a directory" "$work/missing"
  check "a file for a directory ($display)" $display 64 "is not a directory" "$0"
  check "two directories ($display)" $display 64 "give at most one directory" "$work" "$work"
done
exit $((failures > 0))
