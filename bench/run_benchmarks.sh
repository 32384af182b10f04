#!/usr/bin/env bash
# Runs every benchmark program of the build; each prints its BENCH lines.
set -u
build="${1:-build}"
status=0
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  "$b" "$build" || { echo "benchmark $(basename "$b") failed" >&2; status=1; }
done
exit $status
