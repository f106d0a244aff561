#!/usr/bin/env bash
# Builds the whole program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-asan) and runs every CTest test.
# Every process of the run, the programs the tests start among them,
# writes its reports into one folder; the run fails on a failed test or on
# any report. Takes about three times as long as ./test.sh's CTest run.
#   tools/sanitize-suite.sh            all tests
#   tools/sanitize-suite.sh -R regex   only the tests matching regex
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash tools/deps.sh
JOBS=$(nproc)
FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer"

# clang: one runtime for both sanitizers, so each process's reports go to
# the one file its options name (with GCC's two runtimes they went to
# standard error, where a test that started the process may not look).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$FLAGS" >/dev/null
cmake --build build-asan -j "$JOBS"

REPORTS=$(mktemp -d)
. "$ROOT/tools/xvfb.sh"
ups_start_xvfb

export QT_QPA_PLATFORM=offscreen
# Qt keeps much of what it allocates until the process ends: leaks are not
# reported, every other finding is.
export ASAN_OPTIONS="detect_leaks=0:log_path=$REPORTS/report"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$REPORTS/report"
status=0
(cd build-asan && ctest --output-on-failure -j "$(( JOBS > 2 ? JOBS - 2 : 1 ))" "$@") || status=$?

shopt -s nullglob
reports=("$REPORTS"/*)
for report in "${reports[@]}"; do
  echo "=== $report"
  cat "$report"
done
if [ "${#reports[@]}" -gt 0 ]; then
  echo "Sanitizer reports: ${#reports[@]} (kept in $REPORTS)"
  exit 1
fi
rm -rf "$REPORTS"
[ "$status" -eq 0 ] || exit "$status"
echo "All tests passed under ASan and UBSan, no report."
