#!/usr/bin/env bash
# Plays the game as installed, away from the tree it was built in: the installed tree is copied to
# a new place (a relocated prefix) and the program runs there with a bare environment from /.
#   installed_tree.sh BUILD_DIR       installs BUILD_DIR into a temporary prefix first
#   installed_tree.sh --prefix DIR    checks a tree installed before into a prefix of its own (its
#                                     build may be gone); the tree is copied, so not /usr
# Checks `zarnavo --version`, a headless spin and an offscreen screenshot (nothing said on stderr:
# every picture, font, sound and setting was found), that --assets and $ZARNAVO_ASSETS still win,
# and the desktop files: the entry and the AppStream metadata validate, the icons are there, the
# manual page formats cleanly. The games server starts from the moved tree and serves, and its
# manual page formats cleanly too.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ "${1:-}" == "--prefix" ]]; then
  installed=${2:?the installed tree}
else
  installed=$work/installed
  cmake --install "${1:?the build directory}" --prefix "$installed" >/dev/null
fi
prefix=$work/elsewhere/usr
mkdir -p "$(dirname "$prefix")"
cp -a "$installed" "$prefix"
program=$(find "$prefix" -path '*/games/zarnavo' -o -path '*/bin/zarnavo' | head -n 1)
[[ -x "$program" ]] || { echo "FAIL: no program under $prefix/games or $prefix/bin" >&2; exit 1; }
mkdir -p "$work/home"
play() { (cd / && env -i HOME="$work/home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"); }
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(play "$program" --version)
[[ "$version" =~ ^zarnavo\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version said '$version'"

play "$program" --headless --profile "$work/profile" >"$work/out" 2>"$work/err" || fail "headless spin: $(cat "$work/err")"
grep -q '^Total win: ' "$work/out" || fail "headless spin printed no outcome: $(cat "$work/out")"
[[ ! -s "$work/err" ]] || fail "headless spin complained: $(cat "$work/err")"

play "$program" --screenshot "$work/shot.png" 2>"$work/err" || fail "screenshot: $(cat "$work/err")"
[[ -s "$work/shot.png" && ! -s "$work/err" ]] || fail "screenshot: $(cat "$work/err")"

# The asset directory asked for wins over the installed one.
play env ZARNAVO_ASSETS="$work/none" "$program" --headless --profile "$work/p2" >/dev/null 2>"$work/err" || true
grep -q "$work/none/SpriteAtlas.atlas" "$work/err" || fail "\$ZARNAVO_ASSETS was not used: $(cat "$work/err")"
play env ZARNAVO_ASSETS="$work/none" "$program" --assets "$work/other" --headless --profile "$work/p3" \
  >/dev/null 2>"$work/err" || true
grep -q "$work/other/SpriteAtlas.atlas" "$work/err" || fail "--assets did not win: $(cat "$work/err")"

share=$prefix/share
entry=$(grep -l '^Exec=zarnavo$' "$share"/applications/*.desktop | head -n 1)
[[ -n "$entry" ]] || fail "no desktop entry starts zarnavo"
id=$(basename "$entry" .desktop)
desktop-file-validate "$entry" >"$work/err" 2>&1 || fail "desktop entry: $(cat "$work/err")"
! grep -Eq 'error|warning' "$work/err" || fail "desktop entry: $(cat "$work/err")"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >"$work/err" 2>&1 ||
  fail "AppStream metadata: $(cat "$work/err")"
for size in 16 22 24 32 48 64 128 256 512; do
  [[ -s "$share/icons/hicolor/${size}x${size}/apps/$id.png" ]] || fail "no ${size}x${size} icon"
done
[[ -s "$share/icons/hicolor/scalable/apps/$id.svg" ]] || fail "no scalable icon"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/man6/zarnavo.6.gz" 2>&1 >/dev/null)
[[ -z "$man_warnings" ]] || fail "the manual page: $man_warnings"

server=$prefix/bin/zarnavo-games-server
[[ -x "$server" ]] || fail "no games server at $server"
play "$server" --help | grep -q '^Usage: zarnavo-games-server' || fail "the games server's --help"
# exec, so that the process started in the background is the server itself.
(cd / && exec env -i HOME="$work/home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$server" --port 0 \
  --database "sqlite:$work/games.sqlite3" >"$work/server.out" 2>"$work/server.err") &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q '^Serving the games service on http://' "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^Serving the games service on http://' "$work/server.out" || fail "the games server: $(cat "$work/server.err")"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the games server did not stop cleanly on SIGTERM"
[[ -s "$work/games.sqlite3" ]] || fail "the games server made no database"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$share/man/man1/zarnavo-games-server.1.gz" 2>&1 >/dev/null)
[[ -z "$man_warnings" ]] || fail "the games server's manual page: $man_warnings"
echo "the installed tree plays from $prefix"
