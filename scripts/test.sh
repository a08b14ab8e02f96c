#!/usr/bin/env bash
# The whole check on a fresh Debian 12 machine: installs the packages; checks that every C/C++
# file is formatted and that the core's modules include one another only downward; builds the
# asan preset whole (every test program, under AddressSanitizer and UndefinedBehaviorSanitizer),
# the fuzz programs and the libraries they link (the target mirvok-fuzzers) and the tsan preset's
# threaded test programs (the target mirvok-tsan-tests), all with warnings as errors; checks that
# g++ compiles what the default preset builds (the shipped programs the run command starts, and
# the benchmarks); runs every fuzz target for a bounded time, every test under asan, the tests
# labelled tsan under tsan, and last clang-tidy over the shipped sources.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
# The compiler cache names the files of this clone by paths relative to it, so a clone in another
# folder hits what this one left.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
# Room for the objects of the four trees; a larger size configured for the cache stays.
if [[ -z ${CCACHE_MAXSIZE:-} ]]; then
  configured=$(ccache -k max_size)
  case $configured in
    0 | *T | *Ti) ;;
    *G | *Gi) ((${configured%%[.G]*} >= 8)) || export CCACHE_MAXSIZE=8G ;;
    *) export CCACHE_MAXSIZE=8G ;;
  esac
fi

# The style: every C/C++ file as clang-format writes it.
git ls-files -z '*.cpp' '*.hpp' '*.h' '*.c' | xargs -0 -P "$jobs" -n 50 clang-format --dry-run -Werror
# The layers: the core's modules include one another only downward (and the check itself fails
# on an upward include and on a cycle).
scripts/include_graph_test.py
scripts/include_graph.py
# The g++ check over tiny trees.
scripts/gxx_check_test.py

for preset in asan fuzz tsan default tidy; do
  cmake --preset "$preset" > /dev/null
done
cmake --build --preset asan
cmake --build --preset fuzz --target mirvok-fuzzers
cmake --build --preset tsan --target mirvok-tsan-tests
# What the run command builds must compile with the compiler it uses, g++: every source of it is
# checked, not built (code generation at -O2 would cost as much again as the check; a file whose
# inputs passed before is skipped).
scripts/gxx_check.py -j "$jobs"

scripts/fuzz.sh "${MIRVOK_FUZZ_SECONDS:-30}"
ctest --preset asan
# Programs left unbuilt here register a placeholder test (<program>_NOT_BUILT), which the tsan
# test preset leaves out by name.
ctest --preset tsan

# The checks of .clang-tidy over the shipped sources; files whose inputs passed before are skipped.
scripts/tidy.py -j "$jobs"
