#!/usr/bin/env bash
# How fast the desktop program comes up: under a private Xvfb display, a copy of mirvok-desktop
# (with both libraries and its settings, so it runs portable in a fresh folder) is started RUNS
# times; each run is timed from the start to the first mapped "MIRVOK" window, and the process's
# resident memory is read at that moment. Prints every run and the medians.
#
# Usage: scripts/measure-startup.sh [BIN_DIR] [RUNS]   (default build/default/bin, 5 runs)
# Needs Xvfb and xwininfo (packages xvfb, x11-utils).
set -euo pipefail

bin_dir=${1:-build/default/bin}
runs=${2:-5}
for tool in Xvfb xwininfo; do
  command -v "$tool" > /dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
display_number=$((90 + RANDOM % 100))
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill -9 "$app_pid" 2> /dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display_number"
for _ in $(seq 100); do
  xwininfo -root > /dev/null 2>&1 && break
  sleep 0.05
done

now_ms() { date +%s%3N; }
mapped() { xwininfo -name MIRVOK 2> /dev/null | grep -q 'Map State: IsViewable'; }

times=()
rss=()
for run in $(seq "$runs"); do
  folder="$work/run-$run"
  mkdir -p "$folder/runtime" "$folder/home"
  chmod 700 "$folder/runtime"
  for name in mirvok-desktop libtazu.so libtazu-client.so mirvok-settings.json; do
    cp "$bin_dir/$name" "$folder/"
  done
  started=$(now_ms)
  HOME="$folder/home" XDG_RUNTIME_DIR="$folder/runtime" XDG_DATA_HOME="$folder/home/.local/share" \
    "$folder/mirvok-desktop" > "$folder/out.log" 2>&1 &
  app_pid=$!
  until mapped; do
    if ! kill -0 "$app_pid" 2> /dev/null; then
      echo "run $run: the program ended before showing a window:" >&2
      cat "$folder/out.log" >&2
      exit 1
    fi
    if (( $(now_ms) - started > 20000 )); then
      echo "run $run: no window within 20 s" >&2
      exit 1
    fi
    sleep 0.005
  done
  elapsed=$(( $(now_ms) - started ))
  kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status")
  kill -9 "$app_pid"
  wait "$app_pid" 2> /dev/null || true
  app_pid=
  times+=("$elapsed")
  rss+=("$kib")
  printf 'run %d: first window after %d ms, resident %.1f MiB\n' "$run" "$elapsed" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf 'median: first window after %d ms, resident %.1f MiB (aims: <= 500 ms, <= 80 MiB)\n' \
  "$(median "${times[@]}")" "$(awk -v k="$(median "${rss[@]}")" 'BEGIN { print k / 1024 }')"
