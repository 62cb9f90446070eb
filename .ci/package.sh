#!/usr/bin/env bash
# Packages a finished build and checks what a user would get: the install
# tree, the .debs and the .tar.gz hold every expected file, every .deb passes
# lintian without an error or a warning, the toolchain's .deb carries its
# metadata and library dependencies, and the programs extracted from the
# packages assemble and list the demo program exactly as committed. The
# build must be configured with -DHOXEN_VSCODE_EXTENSION=ON, as scripts/test
# configures it. The packages it checked are left in BUILD_DIR/packages.
# Usage: .ci/package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: .ci/package.sh BUILD_DIR}")
root=$(realpath "$(dirname "$0")/..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package: FAIL: $*" >&2; exit 1; }

grep -qx 'HOXEN_VSCODE_EXTENSION:BOOL=ON' "$build/CMakeCache.txt" ||
  fail "$build is configured without -DHOXEN_VSCODE_EXTENSION=ON: its packages would hold no VS Code extension"

# The release's version, project()'s; paths below the installation prefix,
# libraries in the build's LIBDIR.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
expected=(
  bin/assembler
  bin/disassembler
  bin/hoxen-check
  bin/hoxen-format
  share/man/man1/assembler.1.gz
  share/man/man1/disassembler.1.gz
  share/man/man5/hasm.5.gz
  share/man/man1/hoxen-check.1.gz
  share/man/man1/hoxen-format.1.gz
  share/man/man3/hoxen.3.gz
  include/hoxen/hoxen.h
  include/hoxen/version.h
  "$libdir/libhoxen.so.1.0.0"
  "$libdir/libhoxen.a"
  "$libdir/pkgconfig/hoxen.pc"
  "$libdir/cmake/hoxen/hoxenConfig.cmake"
  share/vim/vimfiles/syntax/hasm.vim
  share/vim/vimfiles/ftdetect/hasm.vim
  "share/hoxen-toolchain/editors/vscode/hasm-$version.vsix"
  share/bash-completion/completions/assembler
  share/bash-completion/completions/disassembler
  share/bash-completion/completions/hoxen-check
  share/bash-completion/completions/hoxen-format
  share/doc/hoxen-toolchain/copyright
  share/doc/hoxen-toolchain/hoxen-check.html
  share/doc/hoxen-toolchain/changelog.Debian.gz
  share/doc/hoxen-toolchain/examples/demo.hasm
  share/doc/hoxen-toolchain/examples/demo.lst
  share/doc/hoxen-toolchain/examples/loop.hasm
  share/doc/hoxen-toolchain/examples/loop.lst
  share/doc/hoxen-toolchain/examples/forward.hasm
  share/doc/hoxen-toolchain/examples/forward.lst
  share/doc/hoxen-toolchain/examples/families.hasm
  share/doc/hoxen-toolchain/examples/families.lst
  PYTHON/hoxen/__init__.py
  PYTHON/hoxen/_native.py
  PYTHON/hoxen/py.typed
  # the language server and the editor configurations that start it
  bin/hoxen-lsp
  share/man/man1/hoxen-lsp.1.gz
  share/hoxen-toolchain/editors/neovim/plugin/hoxen_lsp.lua
  share/hoxen-toolchain/editors/vim/lsp/hoxen_lsp.vim
)

# Where Debian's python3 looks for packages under the prefix /usr, and under any other.
python_dir_usr=lib/python3/dist-packages
python_dir_other=lib/python$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')/dist-packages

# check_list WHAT LISTING PREFIX PYTHON_DIR: every expected path, under
# PREFIX, is a line of LISTING; the Python package's in PYTHON_DIR.
check_list()
{
  local what=$1 listing=$2 prefix=$3 python_dir=$4 path
  for path in "${expected[@]}"; do
    path=${path/#PYTHON\//$python_dir/}
    grep -qxF "$prefix$path" "$listing" || fail "$what lacks $prefix$path"
  done
  echo "package: $what holds all ${#expected[@]} expected files"
}

# The programs under PREFIX_DIR assemble and list demo.hasm as committed.
check_programs()
{
  local what=$1 dir=$2 python_dir=$3 run=$work/run-$RANDOM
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
  (cd "$run" && "$dir/bin/hoxen-format" -i demo.hasm && "$dir/bin/assembler" demo.hasm -o formatted.hobj >/dev/null) ||
    fail "$what: hoxen-format failed, or its text does not assemble"
  cmp -s "$run/demo.hobj" "$run/formatted.hobj" || fail "$what: the formatted demo.hasm assembles to another object file"
  # Each page of man/ as the build wrote it, its heading naming the release.
  for page in "$root"/man/*.[1-9]; do
    page=${page##*/}
    gzip -dc "$dir/share/man/man${page##*.}/$page.gz" | cmp -s "$build/man/$page" - ||
      fail "$what: man${page##*.}/$page.gz differs from $build/man/$page"
    grep -q "^\.TH .* \"hoxen-toolchain $version\" " "$build/man/$page" ||
      fail "$what: the heading of $page names no hoxen-toolchain $version"
  done
  for example in "$root"/examples/*.lst; do
    cmp -s "$example" "$dir/share/doc/hoxen-toolchain/examples/${example##*/}" ||
      fail "$what: the installed ${example##*/} differs from the committed one"
  done
  bash "$root/tests/editor/vim_syntax_test.sh" "$root" "$dir/share/vim" >/dev/null ||
    fail "$what: Vim does not highlight a .hasm file with the installed files alone"
  bash --norc --noprofile "$root/tests/completion/completion_test.sh" \
    "$dir/share/bash-completion/completions/assembler" "$dir/share/bash-completion/completions/disassembler" \
    "$dir/share/bash-completion/completions/hoxen-format" "$dir/share/bash-completion/completions/hoxen-check" >/dev/null ||
    fail "$what: the installed completion does not complete"
  check_python "$what" "$dir" "$python_dir"
  HOXEN_VSIX=$dir/share/hoxen-toolchain/editors/vscode/hasm-$version.vsix HOXEN_LSP=$dir/bin/hoxen-lsp \
    node --test "$root/tests/editor/vsix.test.js" >"$work/vsix.log" 2>&1 ||
    fail "$what: the VS Code extension does not start the server: $(cat "$work/vsix.log")"
  echo "package: $what runs the demo program as committed, and its VS Code extension starts its server"
}

# The Python package in PREFIX_DIR/PYTHON_DIR lists demo.hasm as committed,
# through the libhoxen.so.1 of PREFIX_DIR, found by the loader as an
# installed one is.
check_python()
{
  local what=$1 dir=$2 python_dir=$3 library
  library=$(find "$dir" -name libhoxen.so.1 -print -quit)
  [[ -n $library ]] || fail "$what holds no libhoxen.so.1"
  env -u HOXEN_LIBRARY LD_LIBRARY_PATH="$(dirname "$library")" PYTHONPATH="$dir/$python_dir" \
    PYTHONDONTWRITEBYTECODE=1 python3 -c 'import sys, hoxen
program = hoxen.assemble(open(sys.argv[1], "rb").read(), "demo.hasm")
sys.stdout.write(hoxen.disassemble(program.object, "demo.hobj"))' "$root/examples/demo.hasm" >"$work/python.lst" ||
    fail "$what: the Python package failed"
  cmp -s "$root/examples/demo.lst" "$work/python.lst" || fail "$what: the Python package's listing differs"
}

# 1. The install rules.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sed 's|^\./||' | sort) >"$work/installed.txt"
check_list "cmake --install" "$work/installed.txt" "" "$python_dir_other"
check_programs "cmake --install" "$work/prefix" "$python_dir_other"
# Installed to /usr/local, the package lies where Debian's python3 looks.
DESTDIR=$work/local cmake --install "$build" --prefix /usr/local >/dev/null
package_dir=$(cd "$work/local" && find . -name __init__.py -path '*/hoxen/*' -printf '/%P\n' | sed 's|/hoxen/__init__.py$||')
/usr/bin/python3 -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$package_dir" ||
  fail "cmake --install --prefix /usr/local puts the Python package in $package_dir, where python3 does not look"
echo "package: installed to /usr/local, the Python package is in $package_dir"

# 2. The packages.
packages=$build/packages
rm -rf "$packages"
(cd "$build" && cpack -G "DEB;TGZ" -B "$packages" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
rm -rf "$packages/_CPack_Packages"
debs=("$packages"/*.deb)
deb=$packages/hoxen-toolchain_$version-1_amd64.deb
tgz=$(ls "$packages"/*.tar.gz)
echo "package: built ${debs[*]##*/} and $(basename "$tgz") in $packages"
[[ -f $deb ]] || fail "no $(basename "$deb")"

# No error or warning; and, among the pedantic and informational tags too,
# none that says a program or library was built without Debian's hardening.
for package in "${debs[@]}"; do
  report=$(lintian --fail-on error,warning "$package" 2>&1) || fail "lintian on ${package##*/}: $report"
  report=$(lintian -I --pedantic "$package" 2>&1) || true
  if grep -q 'hardening-no-' <<<"$report"; then
    fail "lintian on ${package##*/}: $(grep 'hardening-no-' <<<"$report")"
  fi
done
echo "package: lintian passes ${#debs[@]} .deb(s) without an error, a warning or a hardening tag"

for package in "${debs[@]}"; do dpkg-deb -c "$package"; done | awk '{print $NF}' | sed 's|^\./||' >"$work/deb.txt"
check_list "the set of .debs" "$work/deb.txt" "usr/" "$python_dir_usr"
tar -tzf "$tgz" >"$work/tgz.txt"
top=$(basename "$tgz" .tar.gz)/
# The .tar.gz is unpacked under a prefix of its own, as /usr/local.
check_list "the .tar.gz" "$work/tgz.txt" "$top" "$python_dir_other"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == hoxen-toolchain ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version-1" ]] || fail "Version is '$(field Version)'"
[[ $(field Section) == devel ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
for program in assembler disassembler hoxen-check hoxen-format hoxen-lsp; do
  field Description | grep -qw -- "$program" || fail "the Description does not name $program"
done
field Depends | grep -q 'libc6' || fail "Depends holds no libc6 (shlibdeps): '$(field Depends)'"
echo "package: the .deb's metadata: $(field Package) $(field Version), section $(field Section), depends $(field Depends)"

for package in "${debs[@]}"; do dpkg -x "$package" "$work/deb-root"; done
check_programs "the set of extracted .debs" "$work/deb-root/usr" "$python_dir_usr"
mkdir "$work/tgz-root"
tar -xzf "$tgz" -C "$work/tgz-root"
check_programs "the extracted .tar.gz" "$work/tgz-root/$top" "$python_dir_other"

# 3. The manual pages format without a warning.
bash "$root/tests/man/lint_test.sh" "$build/man"
echo "package: all checks passed"
