#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests the Debian packages that scripts/package made: unpacks them into an empty root with dpkg -x
# (the system's own packages are not touched), runs the programs from there, loads the root's shell
# completion, builds the consumer projects against the root's CMake package and pkg-config file, and
# checks the packages with lintian, failing on its errors and warnings.
# Usage: package_test.sh PACKAGE_DIR (the folder of quirn_*.deb, libquirn-dev_*.deb, python3-quirn_*.deb)
set -euo pipefail
packages=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir "$root"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
step() { echo "-- $*"; }

debs=("$packages"/quirn_*.deb "$packages"/libquirn-dev_*.deb "$packages"/python3-quirn_*.deb)
for deb in "${debs[@]}"; do
  [[ -f $deb ]] || fail "no package $deb"
  dpkg -x "$deb" "$root"
done
version=$(dpkg-deb -f "${debs[0]}" Version)

step "the programs run from the root"
[[ $("$root/usr/bin/quirn" --version) == "quirn $version" ]] || fail "quirn --version is not 'quirn $version'"
[[ $("$root/usr/bin/quirn" --line 'a,"b c"' -F , -m) == 'a,"b c"' ]] || fail "quirn --line gave a wrong line"
demo_message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/quirn-demo" 2>&1 || true)
[[ $demo_message == *"no display found"* ]] || fail "quirn-demo did not start: $demo_message"
dpkg-deb -f "${debs[0]}" Depends | grep -q 'libqt6widgets6' || fail "quirn does not depend on its shared libraries"

step "manual pages and completion"
for page in quirn quirn-demo; do
  file=$root/usr/share/man/man1/$page.1.gz
  [[ -f $file ]] || fail "no manual page $page(1)"
  warnings=$(man --warnings -l "$file" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man $page: $warnings"
done
completions=$root/usr/share/bash-completion/completions
cmp -s "$completions/quirn" "$completions/quirn-demo" || fail "quirn-demo has no completion"
bash "$source_dir/tests/install/completion_test.sh" "$completions/quirn" "$root/usr/bin" \
  "$root/usr/share/zsh/vendor-completions/_quirn"

step "headers in their own folder"
[[ $(ls "$root/usr/include") == quirn ]] || fail "/usr/include holds $(ls "$root/usr/include")"

step "a CMake project and a Qt program built against the root"
for project in project qt_project; do
  cmake -S "$source_dir/tests/consumer/$project" -B "$work/$project" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" \
    >"$work/$project.log" 2>&1 || { cat "$work/$project.log"; fail "configuring $project"; }
  cmake --build "$work/$project" >>"$work/$project.log" 2>&1 || { cat "$work/$project.log"; fail "building $project"; }
done
expected='3 tokens: say|"hello world"|now'
[[ $("$work/project/quirn_consumer") == "$expected" ]] || fail "the CMake consumer printed something else"
mkdir -m 700 "$work/runtime"
qt_output=$(QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" "$work/qt_project/quirn_qt_consumer")
[[ $qt_output == "3 tokens, &Done clicked, window gone: yes, meter 100%" ]] || fail "Qt consumer: $qt_output"

step "a program built with pkg-config --cflags --libs quirn"
pc_file=$(find "$root" -name quirn.pc)
[[ -n $pc_file ]] || fail "no quirn.pc"
flags=$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags --libs quirn)
# shellcheck disable=SC2086 # the flags are words
c++ -std=c++20 "$source_dir/tests/consumer/project/main.cpp" -o "$work/pkg_config_consumer" $flags
[[ $("$work/pkg_config_consumer") == "$expected" ]] || fail "the pkg-config consumer printed something else"

step "the Python package imports from the root and counts"
site=$root/usr/lib/python3/dist-packages
[[ -f $site/quirn/__init__.py && -d $site/quirn/dask ]] || fail "no package quirn in $site"
sample=$source_dir/samples/notes.txt
python_count=$(cd "$work" && PYTHONPATH=$site /usr/bin/python3 -c '
import sys, quirn, quirn.dask
print(quirn.__version__, quirn.__file__.startswith(sys.argv[1]), tuple(quirn.Scanner(pattern="a*").count(sys.argv[2])))
' "$site" "$sample")
command_count=$("$root/usr/bin/quirn" --count -p 'a*' "$sample" | awk 'NR == 1 { t = $3 } NR == 2 { m = $1 }
  END { printf "%s, %s", t, m }')
[[ $python_count == "$version True ($command_count, $("$root/usr/bin/quirn" --json "$sample" | wc -l))" ]] ||
  fail "quirn in Python counted: $python_count"
python_license=$(PYTHONPATH=$site /usr/bin/python3 -c 'import importlib.metadata as m; print(m.metadata("quirn")["License"])')
[[ $python_license == MIT ]] || fail "the Python metadata give the licence '$python_license'"
dpkg-deb -f "$packages"/python3-quirn_*.deb Recommends | grep -q python3-distributed ||
  fail "python3-quirn does not recommend python3-distributed"
dpkg-deb -f "$packages"/python3-quirn_*.deb Depends | grep -q 'libc6' ||
  fail "python3-quirn does not depend on its shared libraries"

step "lintian"
# Errors and warnings fail; the informational tags that remain are printed.
lintian --display-info --pedantic --fail-on error,warning "${debs[@]}" 2> >(grep -v 'root privileges' >&2) ||
  fail "lintian found errors or warnings"

for deb in "${debs[@]}"; do
  echo "$(basename "$deb"): $(($(stat -c %s "$deb") / 1024)) KB, installed $(dpkg-deb -f "$deb" Installed-Size) KB"
done
echo "the packages install, run and build their consumers"
