#!/usr/bin/env bash
# How fast the desktop program comes up: runs the start-up benchmark (bench/mirvok_startup_bench.cpp:
# a portable copy started five times, timed to its shown sign-in window, peak RSS there) under a
# private Xvfb display. Usage: scripts/measure-startup.sh [BIN_DIR]   (default build/default/bin)
set -euo pipefail
bin_dir=${1:-build/default/bin}
command -v xvfb-run > /dev/null || { echo "xvfb-run is missing (package xvfb)" >&2; exit 1; }
exec xvfb-run -a -s '-noreset -screen 0 1280x800x24' "$bin_dir/mirvok-startup-bench"
