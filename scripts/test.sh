#!/usr/bin/env bash
# The whole check on a fresh Debian 12 machine: install, configure, build, run every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in default asan fuzz; do
  cmake --preset "$preset" > /dev/null
  cmake --build --preset "$preset"
done

scripts/fuzz.sh "${MIRVOK_FUZZ_SECONDS:-30}"
ctest --preset asan
ctest --preset default
