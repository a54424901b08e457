#!/usr/bin/env bash
# Builds Tarkel and starts the interactive ATL console.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${TARKEL_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target atl >/dev/null
exec "$build/src/atl" "$@"
