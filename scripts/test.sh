#!/usr/bin/env bash
# Builds Tarkel and runs every test. Installs what is missing first (see install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${TARKEL_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# A throw-away PostgreSQL cluster for the database tests, removed however the run ends.
pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/tarkel-pg.XXXXXX")
trap 'scripts/test-postgres.sh stop "$pg_dir"' EXIT
TARKEL_TEST_PG=$(scripts/test-postgres.sh start "$pg_dir")
export TARKEL_TEST_PG TARKEL_REQUIRE_PG=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
