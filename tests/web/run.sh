#!/usr/bin/env bash
# The browser test of the web version: serves build/web on a free loopback port, starts a reference
# promotion server of its own on another free port for the page's origin (the page's requests to the
# deployment's server, 127.0.0.1:8765, go to it, so that one already running there is left alone)
# and a games server, and plays the page in Debian's Chromium with playwright-core (installed here
# from npm, as package-lock.json pins it): on a desktop-sized page as a new player (play.mjs), on
# the games server (games.mjs) and on emulated phones (phone.mjs).
#   tests/web/run.sh [OUTDIR]      (scripts/web.sh test builds first)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/web-test}
page_dir=build/web/src/app
promo=build/release/tools/promo_server/zarnavo-promo-server
[ -f "$page_dir/zarnavo.html" ] || { echo "run scripts/web.sh first" >&2; exit 2; }
[ -d tests/web/node_modules/playwright-core ] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
cmake --build --preset release --target zarnavo-promo-server >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
ZARNAVO_WEB_SERVE_QUIET=1 python3 tools/web_serve.py --root "$page_dir" --port 0 --port-file "$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

# The promotion server of this test, on a free port; the page asks the deployment's address for it.
"$promo" --port 0 --allow-origin "http://127.0.0.1:$port" >"$work/promo.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q Serving "$work/promo.log" 2>/dev/null && break; sleep 0.1; done
promo_origin=$(sed -n 's/^Serving the promotions of .* at \(http:[^ ]*\)$/\1/p' "$work/promo.log")
[ -n "$promo_origin" ] || { echo "the promotion server did not start:" >&2; cat "$work/promo.log" >&2; exit 1; }
export ZARNAVO_PROMO_SERVER=$promo_origin

# The games server, on a free port for the page's origin, on a database of its own.
cmake --build --preset release --target zarnavo-games-server >/dev/null
build/release/tools/games_server/zarnavo-games-server --database "sqlite:$work/games.sqlite3" --port 0 --quiet \
  --allow-origin "http://127.0.0.1:$port" >"$work/games.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do grep -q Serving "$work/games.log" 2>/dev/null && break; sleep 0.1; done
games=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/games.log" | head -n 1)
[ -n "$games" ] || { echo "the games server did not start: $(cat "$work/games.log")" >&2; exit 1; }

rm -rf "$out"
cd tests/web
status=0
node play.mjs "http://127.0.0.1:$port/" "../../$out" || status=1
node games.mjs "http://127.0.0.1:$port/?games-server=$games" "$games" "../../$out" || status=1
# The phones: touch, their screens, installing, offline, a new build, dates past 2038, two tabs.
node phone.mjs "http://127.0.0.1:$port/" "../../$out/phone" "../../$page_dir" || status=1
exit $status
