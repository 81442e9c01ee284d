#!/usr/bin/env bash
# Builds the game, its tools and tests with a CMake preset (default: release) and runs every test.
#   scripts/test.sh [release|debug|asan]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-release}
cd "$here"
scripts/ensure-deps.sh
echo "==> Configuring ($preset)"
cmake --preset "$preset" >/dev/null
echo "==> Building ($preset)"
cmake --build --preset "$preset" -j "$(nproc)"
echo "==> Running the tests ($preset)"
ctest --preset "$preset"
