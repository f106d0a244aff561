#!/usr/bin/env bash
# Starts the simulated devices, then the program from build/bin.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT/build/bin"
echo "No simulated devices are available yet; starting the program alone."
exec ./upsmonitor
