#!/usr/bin/env bash
# Builds the release preset and soaks the game: SPINS spins (default 100000) through the real game on
# the headless backend, checking after every spin that the credits are conserved, and watching the
# memory. Prints the figures: time taken, peak RSS at 10 % and at 100 % of the run.
#   scripts/soak.sh [SPINS] [--seed N] [--profile DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
spins=${1:-100000}
shift $(($# > 0 ? 1 : 0))
scripts/ensure-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target zarnavo_soak >/dev/null
echo "==> Soaking $spins spins"
exec build/release/tests/soak/zarnavo_soak "$spins" "$@"
