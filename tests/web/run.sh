#!/usr/bin/env bash
# The browser test of the web version: serves build/web on a free loopback port, starts the
# reference promotion server for the page's origin (when its port is free), and plays the page in
# Debian's Chromium with playwright-core (installed here from npm, as package-lock.json pins it), on
# a desktop-sized page (play.mjs) and on emulated phones (phone.mjs).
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

# The game's deployment settings name the promotion server at 127.0.0.1:8765.
export ZARNAVO_PROMO_SERVER=0
if ! (echo >/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
  "$promo" --port 8765 --allow-origin "http://127.0.0.1:$port" >"$work/promo.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q Serving "$work/promo.log" 2>/dev/null && break; sleep 0.1; done
  grep -q Serving "$work/promo.log" && ZARNAVO_PROMO_SERVER=1
else
  echo "port 8765 is taken: the promotion is not checked"
fi

rm -rf "$out"
cd tests/web
status=0
node play.mjs "http://127.0.0.1:$port/" "../../$out" || status=1
# The phones: touch, their screens, installing, offline, a new build, dates past 2038, two tabs.
node phone.mjs "http://127.0.0.1:$port/" "../../$out/phone" "../../$page_dir" || status=1
exit $status
