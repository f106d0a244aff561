#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#   ./run.sh          start the program
#   ./run.sh --demo   start the simulated devices first, then the program
set -euo pipefail
cd "$(dirname "$0")"
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target upsmonitor
if [ "${1:-}" = "--demo" ]; then
  exec tools/demo.sh
fi
cd build/bin
exec ./upsmonitor
