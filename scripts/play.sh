#!/usr/bin/env bash
# Builds the game (release preset) and starts it in a window; extra arguments go to the game.
#   scripts/play.sh [zarnavo options]
# On a machine without a display the game says so, and the script renders the first screen to a
# picture instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. scripts/build-jobs.sh
scripts/ensure-deps.sh
echo "==> Configuring (release)"
cmake --preset release >/dev/null
echo "==> Building the game"
cmake --build --preset release -j "$build_jobs" --target zarnavo
game=build/release/src/app/zarnavo
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${SDL_VIDEODRIVER:-}" ]]; then
  # Options may ask for no window (--headless, --help); the game tells when it needs one.
  if (($# > 0)); then
    status=0
    "$game" "$@" || status=$?
    # 1: no window could be opened (the game has said why).
    ((status == 1)) || exit "$status"
  else
    echo "==> No display here (DISPLAY and WAYLAND_DISPLAY are unset): drawing the first screen offscreen"
  fi
  # The first start as a window shows it once the first screens are up: the consent form over the
  # permission prompt, two seconds in.
  picture=build/release/zarnavo.png
  first_start=$(mktemp)
  trap 'rm -f "$first_start"' EXIT
  printf 'start\nadvance 2\n' >"$first_start"
  "$game" --screenshot "$picture" --script "$first_start"
  echo "==> No display here: the first screen is in $picture"
  exit 0
fi
echo "==> Starting Zarnavo"
exec "$game" "$@"
