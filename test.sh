#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   ./test.sh            all tests, the fuzz smoke runs and the ThreadSanitizer tests
#   ./test.sh -R regex   only the CTest tests matching regex (no fuzz, no TSan)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
bash tools/deps.sh
JOBS=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
# Tests labelled "xvfb" need a real X display.
. "$ROOT/tools/xvfb.sh"
ups_start_xvfb

if [ "$#" -gt 0 ]; then
  (cd build && ctest --output-on-failure -j "$JOBS" "$@")
  exit 0
fi

(cd build && ctest --output-on-failure -j "$JOBS")

# Core library under ThreadSanitizer: the tests labelled "tsan".
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUPS_TSAN=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-tsan -j "$JOBS"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp" \
  ctest --output-on-failure -j "$JOBS" -L tsan)

# Parsers of outside input under libFuzzer with ASan and UBSan, briefly.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPS_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$JOBS"
"$ROOT/tools/run-fuzzers.sh" "$ROOT/build-fuzz/fuzz" "${FUZZ_RUNS:-20000}"
echo "All tests passed."
