#!/usr/bin/env bash
# Builds Tarkel and starts the workstation. Arguments go to it: an .atl script to load at start,
# or image files to open. With no argument and no image remembered from an earlier run (the
# "Files" setting), it opens the sample stack samples/cell_pages.tif.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${TARKEL_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarkel >/dev/null

settings="${XDG_CONFIG_HOME:-$HOME/.config}/Tarkel/Tarkel.conf"
if [[ $# -eq 0 ]] && ! grep -qs '^Files=' "$settings"; then
  set -- "$PWD/samples/cell_pages.tif"
fi
exec "$build/src/tarkel" "$@"
