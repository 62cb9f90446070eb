#!/usr/bin/env bash
# Packages a finished build and checks what a user would get: the install
# tree, the .debs and the .tar.gz hold every expected file, every .deb passes
# lintian without an error or a warning, the toolchain's .deb carries its
# metadata and library dependencies, and the programs extracted from the
# packages assemble and list the demo program exactly as committed.
# Usage: .ci/package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: .ci/package.sh BUILD_DIR}")
root=$(realpath "$(dirname "$0")/..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package: FAIL: $*" >&2; exit 1; }

# Paths below the installation prefix; libraries go in the build's LIBDIR.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
expected=(
  bin/assembler
  bin/disassembler
  bin/hoxen-check
  share/man/man1/assembler.1.gz
  share/man/man1/disassembler.1.gz
  share/man/man5/hasm.5.gz
  share/man/man1/hoxen-check.1.gz
  share/man/man3/hoxen.3.gz
  include/hoxen/hoxen.h
  "$libdir/libhoxen.so.1.0.0"
  "$libdir/libhoxen.a"
  "$libdir/pkgconfig/hoxen.pc"
  "$libdir/cmake/hoxen/hoxenConfig.cmake"
  share/vim/vimfiles/syntax/hasm.vim
  share/vim/vimfiles/ftdetect/hasm.vim
  share/hoxen-toolchain/editors/vscode/package.json
  share/hoxen-toolchain/editors/vscode/language-configuration.json
  share/hoxen-toolchain/editors/vscode/syntaxes/hasm.tmLanguage.json
  share/bash-completion/completions/assembler
  share/bash-completion/completions/disassembler
  share/bash-completion/completions/hoxen-check
  share/doc/hoxen-toolchain/copyright
  share/doc/hoxen-toolchain/changelog.Debian.gz
  share/doc/hoxen-toolchain/examples/demo.hasm
  share/doc/hoxen-toolchain/examples/demo.lst
  share/doc/hoxen-toolchain/examples/loop.hasm
  share/doc/hoxen-toolchain/examples/loop.lst
  share/doc/hoxen-toolchain/examples/forward.hasm
  share/doc/hoxen-toolchain/examples/forward.lst
  share/doc/hoxen-toolchain/examples/families.hasm
  share/doc/hoxen-toolchain/examples/families.lst
  lib/python3/dist-packages/hoxen/__init__.py
  lib/python3/dist-packages/hoxen/_native.py
  lib/python3/dist-packages/hoxen/py.typed
  # the language server and the editor configurations that start it
  bin/hoxen-lsp
  share/man/man1/hoxen-lsp.1.gz
  share/hoxen-toolchain/editors/neovim/plugin/hoxen_lsp.lua
  share/hoxen-toolchain/editors/vim/lsp/hoxen_lsp.vim
)

# check_list WHAT LISTING PREFIX: every expected path, under PREFIX, is a line of LISTING.
check_list()
{
  local what=$1 listing=$2 prefix=$3 path
  for path in "${expected[@]}"; do
    grep -qxF "$prefix$path" "$listing" || fail "$what lacks $prefix$path"
  done
  echo "package: $what holds all ${#expected[@]} expected files"
}

# The programs under PREFIX_DIR assemble and list demo.hasm as committed.
check_programs()
{
  local what=$1 dir=$2 run=$work/run-$RANDOM
  mkdir "$run"
  cp "$root/examples/demo.hasm" "$run/"
  (cd "$run" && "$dir/bin/assembler" demo.hasm -o demo.hobj >assembled.out 2>assembled.err) ||
    fail "$what: assembler failed: $(cat "$run/assembled.err")"
  printf '%s\n' '=== HoxenOS Assembler v0.1 ===' 'Assembled demo.hasm: 7 instructions, 0 ext slots' \
    'Wrote demo.hobj (48 bytes)' '=== Assembly complete ===' | cmp -s - "$run/assembled.out" ||
    fail "$what: assembler printed $(cat "$run/assembled.out")"
  (cd "$run" && "$dir/bin/disassembler" demo.hobj >listed.out 2>listed.err) ||
    fail "$what: disassembler failed: $(cat "$run/listed.err")"
  cmp -s "$root/examples/demo.lst" "$run/listed.out" || fail "$what: the listing differs from examples/demo.lst"
  for page in "$root"/man/*.[1-9]; do
    page=${page##*/}
    gzip -dc "$dir/share/man/man${page##*.}/$page.gz" | cmp -s "$root/man/$page" - ||
      fail "$what: man${page##*.}/$page.gz differs from man/$page"
  done
  for example in "$root"/examples/*.lst; do
    cmp -s "$example" "$dir/share/doc/hoxen-toolchain/examples/${example##*/}" ||
      fail "$what: the installed ${example##*/} differs from the committed one"
  done
  bash "$root/tests/editor/vim_syntax_test.sh" "$root" "$dir/share/vim" >/dev/null ||
    fail "$what: Vim does not highlight a .hasm file with the installed files alone"
  bash --norc --noprofile "$root/tests/completion/completion_test.sh" \
    "$dir/share/bash-completion/completions/assembler" "$dir/share/bash-completion/completions/disassembler" >/dev/null ||
    fail "$what: the installed completion does not complete"
  check_python "$what" "$dir"
  echo "package: $what runs the demo program as committed"
}

# The Python package under PREFIX_DIR lists demo.hasm as committed, through
# the libhoxen.so.1 beside it, found by the loader as an installed one is.
check_python()
{
  local what=$1 dir=$2 library
  library=$(find "$dir" -name libhoxen.so.1 -print -quit)
  [[ -n $library ]] || fail "$what holds no libhoxen.so.1"
  env -u HOXEN_LIBRARY LD_LIBRARY_PATH="$(dirname "$library")" PYTHONPATH="$dir/lib/python3/dist-packages" \
    PYTHONDONTWRITEBYTECODE=1 python3 -c 'import sys, hoxen
program = hoxen.assemble(open(sys.argv[1], "rb").read(), "demo.hasm")
sys.stdout.write(hoxen.disassemble(program.object, "demo.hobj"))' "$root/examples/demo.hasm" >"$work/python.lst" ||
    fail "$what: the Python package failed"
  cmp -s "$root/examples/demo.lst" "$work/python.lst" || fail "$what: the Python package's listing differs"
}

# 1. The install rules.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort) >"$work/installed.txt"
check_list "cmake --install" "$work/installed.txt" ""
check_programs "cmake --install" "$work/prefix"

# 2. The packages.
(cd "$build" && cpack -G "DEB;TGZ" -B "$work/packages" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$work"/packages/*.deb)
deb=$work/packages/hoxen-toolchain_0.1.0-1_amd64.deb
tgz=$(ls "$work"/packages/*.tar.gz)
echo "package: built ${debs[*]##*/} and $(basename "$tgz")"
[[ -f $deb ]] || fail "no $(basename "$deb")"

for package in "${debs[@]}"; do
  report=$(lintian --fail-on error,warning "$package" 2>&1) || fail "lintian on ${package##*/}: $report"
done
echo "package: lintian passes ${#debs[@]} .deb(s) without an error or a warning"

for package in "${debs[@]}"; do dpkg-deb -c "$package"; done | awk '{print $NF}' | sed 's|^\./||' >"$work/deb.txt"
check_list "the set of .debs" "$work/deb.txt" "usr/"
tar -tzf "$tgz" >"$work/tgz.txt"
top=$(basename "$tgz" .tar.gz)/
check_list "the .tar.gz" "$work/tgz.txt" "$top"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == hoxen-toolchain ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == 0.1.0-1 ]] || fail "Version is '$(field Version)'"
[[ $(field Section) == devel ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ -n $(field Description) ]] || fail "no Description"
field Depends | grep -q 'libc6' || fail "Depends holds no libc6 (shlibdeps): '$(field Depends)'"
echo "package: the .deb's metadata: $(field Package) $(field Version), section $(field Section), depends $(field Depends)"

for package in "${debs[@]}"; do dpkg -x "$package" "$work/deb-root"; done
check_programs "the set of extracted .debs" "$work/deb-root/usr"
mkdir "$work/tgz-root"
tar -xzf "$tgz" -C "$work/tgz-root"
check_programs "the extracted .tar.gz" "$work/tgz-root/$top"

# 3. The manual pages format without a warning.
bash "$root/tests/man/lint_test.sh" "$root"
echo "package: all checks passed"
