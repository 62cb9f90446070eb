#!/usr/bin/env bash
# Builds the playground (scripts/playground installs emscripten and the npm
# packages) and runs its test in Debian's chromium, which this installs when
# it is missing. Needs the programs of the default build in build/bin. Leaves
# the screenshot in build/playground-screenshot.png and the in-browser timing
# of the benchmark program in build/playground-bench.txt.
# Usage: .ci/playground.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v chromium >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >/dev/null
fi
site=$(HOXEN_WERROR=ON bash scripts/playground | tail -n 1)
cd playground
PLAYGROUND_DIR=$site node --test --test-concurrency=1 test/
