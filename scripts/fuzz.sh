#!/usr/bin/env bash
# Runs every libFuzzer target that the fuzz preset built (each program named *_fuzz in
# build/fuzz/bin) for a bounded time, starting from its seed folder (a folder named
# <target>_seeds anywhere in the source tree) when there is one. The targets run side by side,
# as many at once as the machine has cores, each for the whole time on a core of its own. Inputs
# that fail are kept in build/fuzz/artifacts.
# Usage: scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
bin=build/fuzz/bin
artifacts=build/fuzz/artifacts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"

shopt -s nullglob
targets=("$bin"/*_fuzz)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $bin: build the fuzz preset first" >&2
  exit 1
fi

# One target's run; its exit status is the fuzzer's.
fuzz_one() {
  local target=$1 name corpus seeds
  name=$(basename "$target")
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds=$(find . -path ./build -prune -o -type d -name "${name}_seeds" -print | head -n 1)
  if [[ -n "$seeds" ]]; then
    find "$seeds" -maxdepth 1 -type f -exec cp {} "$corpus"/ \;
  fi
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" \
    > "$work/$name.log" 2>&1
}

jobs=$(nproc)
declare -A pid_of
for target in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do
    wait -n || true
  done
  echo "fuzzing $(basename "$target") for ${seconds}s"
  fuzz_one "$target" &
  pid_of[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  if ! wait "${pid_of[$target]}"; then
    echo "$name failed:"
    tail -n 60 "$work/$name.log"
    status=1
  else
    echo "$name:"
    grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || true
  fi
done
exit $status
