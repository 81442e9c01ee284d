#!/usr/bin/env bash
# Builds the game, its tools and tests with a CMake preset (default: release) and runs every test.
#   scripts/test.sh [release|debug|asan]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-release}
cd "$here"
. scripts/build-jobs.sh
scripts/ensure-deps.sh
echo "==> Configuring ($preset)"
cmake --preset "$preset" >/dev/null
echo "==> Building ($preset)"
cmake --build --preset "$preset" -j "$build_jobs"
echo "==> Running the tests ($preset)"
# The preset runs 8 tests at once; asked for fewer build jobs, the tests keep to that number too.
test_jobs=()
if [ -n "${CTEST_PARALLEL_LEVEL:-}" ]; then
  test_jobs=(-j "$CTEST_PARALLEL_LEVEL")
elif [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  test_jobs=(-j "$build_jobs")
fi
ctest --preset "$preset" "${test_jobs[@]}"
