#!/usr/bin/env bash
# scripts/packages.sh as a user without root meets it: a list with missing
# packages prints the one sudo apt-get line and stops with status 1; a list
# of installed packages, or of names that an installed package provides
# (awk, which mawk provides on every Debian system), passes without a word.
# Run as root, the checks run as nobody, so that nothing is ever installed.
# Usage: packages_test.sh SOURCE_DIR
set -uo pipefail
root=${1:?usage: packages_test.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy that the user nobody can read, wherever the source tree is.
chmod 755 "$work"
cp "$root/scripts/packages.sh" "$work/"
chmod 644 "$work/packages.sh"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "setpriv is needed to run the checks as nobody"; exit 1; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

failed=0
# check WHAT STATUS STDERR PACKAGE...: hoxen_install_packages with the packages as its list.
check()
{
  local what=$1 status=$2 expected=$3 err got
  shift 3
  # shellcheck disable=SC2016 # the inner bash expands them
  err=$("${as_user[@]}" bash -c 'source "$1"; shift; list=("$@"); hoxen_install_packages list; echo "went on"' \
    bash "$work/packages.sh" "$@" 2>&1)
  got=$?
  if [ "$got" != "$status" ] || [ "$err" != "$expected" ]; then
    printf 'FAIL: %s: status %s, expected %s; printed:\n%s\n' "$what" "$got" "$status" "$err"
    failed=1
  fi
}

check "installed packages" 0 "went on" bash coreutils
check "a name an installed package provides" 0 "went on" awk
check "missing packages among installed ones" 1 \
  $'Missing Debian packages; install them with:\nsudo apt-get install no-such-package-a no-such-package-b' \
  bash no-such-package-a coreutils no-such-package-b

[ "$failed" -eq 0 ] && echo "packages: 3 lists as expected"
exit "$failed"
