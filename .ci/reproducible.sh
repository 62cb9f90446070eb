#!/usr/bin/env bash
# Builds the release artifacts of the commit checked out twice, from two
# clean clones in two folders of different names, under umasks 0022 and
# 0002, the second build minutes after the first, and compares them byte for
# byte: the .debs and the .tar.gz of cpack, the wheel, the .vsix, the source
# archive of `--target dist` and every file of the playground. Both take the
# time SOURCE_DATE_EPOCH from the commit. A difference is shown by
# diffoscope (installed then) and fails the step.
#
# Then builds the source archive as a user would: unpacked where no git
# repository is, configured with the tests, built, and a quick part of the
# tests run: the two programs end to end, the examples, the library's C API,
# hoxen-check and hoxen-format end to end and the Python package with its
# wheel.
# Usage: .ci/reproducible.sh [JOBS]
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
jobs=${1:-$(nproc)}
commit=$(git -C "$root" rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "reproducible: FAIL: $*" >&2; exit 1; }

# build FOLDER UMASK: the artifacts of a clean clone in FOLDER/src, gathered
# in FOLDER/artifacts under names that do not depend on the folder.
build()
{
  local dir=$1 mask=$2 src=$1/src
  (
    umask "$mask"
    git clone --quiet --no-checkout "$root" "$src"
    git -C "$src" checkout --quiet "$commit"
    cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release -DHOXEN_BUILD_TESTS=OFF -DHOXEN_WERROR=ON \
      -DHOXEN_VSCODE_EXTENSION=ON >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
    cmake --build "$src/build" --parallel "$jobs" --target all wheel dist >"$dir/build.log" 2>&1 ||
      { tail -n 50 "$dir/build.log"; exit 1; }
    (cd "$src/build" && cpack -G "DEB;TGZ" -B "$dir/packages" >"$dir/cpack.log" 2>&1) || { cat "$dir/cpack.log"; exit 1; }
    bash "$src/scripts/playground" "$src/build" >"$dir/playground.log" 2>&1 || { cat "$dir/playground.log"; exit 1; }
    mkdir -p "$dir/artifacts/playground"
    cp "$dir"/packages/*.deb "$dir"/packages/*.tar.gz "$src"/build/dist/*.whl "$src"/build/editors/*.vsix \
      "$src"/build/hoxen-*.tar.gz "$dir/artifacts/"
    cp -r "$src/build/playground/." "$dir/artifacts/playground/"
  )
}

start=$SECONDS
build "$work/first" 0022
echo "reproducible: the first build took $((SECONDS - start)) s"
build "$work/the-second-build" 0002
echo "reproducible: both builds took $((SECONDS - start)) s"

first=$work/first/artifacts second=$work/the-second-build/artifacts
(cd "$first" && find . -type f | sort) >"$work/first.txt"
(cd "$second" && find . -type f | sort) >"$work/second.txt"
diff -u "$work/first.txt" "$work/second.txt" || fail "the two builds made different sets of files"
[[ $(grep -c '\.deb$' "$work/first.txt") -ge 4 ]] || fail "fewer than four .debs: $(cat "$work/first.txt")"

differing=()
while read -r file; do
  cmp -s "$first/$file" "$second/$file" || differing+=("$file")
done <"$work/first.txt"
if [[ ${#differing[@]} -gt 0 ]]; then
  if ! command -v diffoscope >/dev/null && [[ $(id -u) -eq 0 ]]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends diffoscope-minimal >/dev/null
  fi
  for file in "${differing[@]}"; do
    echo "reproducible: $file differs:" >&2
    diffoscope --text - "$first/$file" "$second/$file" 2>&1 | head -n 200 >&2 || true
  done
  fail "${#differing[@]} of $(wc -l <"$work/first.txt") artifacts differ: ${differing[*]}"
fi
echo "reproducible: all $(wc -l <"$work/first.txt") artifacts of the two builds are the same bytes:" \
  "$(sed 's|^\./||' "$work/first.txt" | tr '\n' ' ')"

# The source archive builds and passes the quick tests.
archive=$(ls "$first"/hoxen-[0-9]*.tar.gz)
mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
tree=$work/unpacked/$(basename "$archive" .tar.gz)
[[ -f $tree/CMakeLists.txt ]] || fail "$(basename "$archive") holds no $(basename "$tree")/CMakeLists.txt"
start=$SECONDS
cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DHOXEN_BUILD_TESTS=ON -DHOXEN_WERROR=ON \
  >"$work/archive-configure.log" 2>&1 || { cat "$work/archive-configure.log"; fail "the source archive does not configure"; }
# The quick tests' programs, and the Python package's (record_layout, the wheel).
quick_targets=(assembler_e2e_tests assembler_output_tests disassembler_e2e_tests examples_tests library_tests
  hoxen_check_e2e_tests hoxen_format_e2e_tests record_layout wheel)
cmake --build "$tree/build" --parallel "$jobs" --target "${quick_targets[@]}" >"$work/archive-build.log" 2>&1 ||
  { tail -n 50 "$work/archive-build.log"; fail "the source archive does not build"; }
quick_tests='^(AssemblerCommandLine|AssemblerOutputFile|Disassembler[A-Za-z]*|Examples/Example|Library[A-Za-z]*'
quick_tests+='|HoxenCheckProgram|HoxenFormatProgram)\.|^python\.unittest$'
ctest --test-dir "$tree/build" --output-on-failure --parallel "$jobs" -R "$quick_tests" >"$work/archive-test.log" 2>&1 ||
  { cat "$work/archive-test.log"; fail "the tests of the source archive fail"; }
tail -n 3 "$work/archive-test.log"
echo "reproducible: the source archive builds and passes its quick tests in $((SECONDS - start)) s"
