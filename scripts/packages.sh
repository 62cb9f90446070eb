# The Debian packages that each command needs, kept in one place; sourced by
# scripts/demo, scripts/test and .ci/run, which each call
# hoxen_install_packages with the name of their list.
# shellcheck shell=bash disable=SC2034

# Building the two programs.
HOXEN_DEMO_PACKAGES=(cmake g++)
# The test suite: GoogleTest; the manual page checks (groff-base, man-db,
# mandoc); the Vim highlighting test (vim); the library's consumers
# (pkg-config) and its JSON output (nlohmann-json3-dev); the editor and
# playground tests (nodejs, npm); the language server's Neovim test
# (neovim); the Python package's tests, pip's offline install and the
# wheel built and installed into a venv among them (python3, python3-pip,
# python3-setuptools, python3-wheel, python3-venv); hoxen-check's JSON
# reports against their schema (python3-jsonschema); the .vsix's members
# given fixed times and modes (strip-nondeterminism).
HOXEN_TEST_PACKAGES=("${HOXEN_DEMO_PACKAGES[@]}" libgtest-dev libgmock-dev groff-base man-db mandoc vim
  pkg-config nlohmann-json3-dev nodejs npm neovim python3 python3-pip python3-setuptools python3-wheel
  python3-venv python3-jsonschema strip-nondeterminism)
# The rest of CI: packaging and its checks (dpkg-dev, file, lintian); the
# sanitizer build and the fuzz targets (clang, its runtimes, llvm's
# symbolizer); memcheck (valgrind); the library's ABI against its baseline
# (abigail-tools).
HOXEN_CI_PACKAGES=("${HOXEN_TEST_PACKAGES[@]}" dpkg-dev file lintian clang libclang-rt-14-dev llvm valgrind
  abigail-tools)

# The installed packages and the names they provide (nodejs may provide npm),
# one a line.
hoxen_installed_names()
{
  dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null |
    awk -F'|' '$1 ~ /^ii/ {
      print $2
      count = split($3, provided, /, */)
      for (i = 1; i <= count; i++) { sub(/ .*/, "", provided[i]); print provided[i] }
    }'
}

# hoxen_install_packages ARRAY_NAME: installs the packages of the list that
# are missing. As root it runs apt-get; anyone else is shown the one command
# to run, and the script stops with status 1.
hoxen_install_packages()
{
  local -n wanted=$1
  local installed missing=() package
  installed=$(hoxen_installed_names)
  for package in "${wanted[@]}"; do
    grep -qxF "$package" <<<"$installed" || missing+=("$package")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages; install them with:" >&2
    echo "sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}
