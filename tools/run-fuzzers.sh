#!/usr/bin/env bash
# Runs every libFuzzer target of a folder for a fixed number of runs.
#   tools/run-fuzzers.sh <folder of fuzz targets> <runs>
set -euo pipefail
DIR=$(cd "$1" && pwd)
RUNS=$2
SRC="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/corpus"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
shopt -s nullglob
for f in "$DIR"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  work=$(mktemp -d)
  seeds=()
  [ -d "$SRC/$name" ] && seeds=("$SRC/$name")
  # <name>.options beside the seeds: libFuzzer options of that target.
  options=(-max_len=4096)
  [ -f "$SRC/$name.options" ] && read -r -a options <"$SRC/$name.options"
  echo "fuzz: $name ($RUNS runs)"
  (cd "$work" && "$f" -runs="$RUNS" "${options[@]}" -seed=1 "$work" "${seeds[@]}" >"$work/log" 2>&1) || {
    cat "$work/log"; rm -rf "$work"; echo "fuzz: $name FAILED"; exit 1; }
  rm -rf "$work"
done
