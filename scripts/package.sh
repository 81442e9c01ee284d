#!/usr/bin/env bash
# Builds the Debian package from the release build and checks it:
#   scripts/package.sh
# leaves build/release/zarnavo_<version>_<arch>.deb, which installs with
#   apt-get install ./build/release/zarnavo_<version>_<arch>.deb
# The package is checked by lintian (errors and warnings fail), and apt resolves its dependencies
# as for a system with nothing installed, without installing anything.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. scripts/build-jobs.sh
scripts/ensure-deps.sh
echo "==> Configuring (release)"
cmake --preset release >/dev/null
echo "==> Building (release)"
cmake --build --preset release -j "$build_jobs"
echo "==> Packaging"
rm -f build/release/zarnavo_*.deb
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/zarnavo_*.deb)
echo "==> Checking $deb with lintian"
# The seven-segment font keeps the embedding flag of the DSEG font it is made from ("editable"); it
# is the game's own font, never embedded in documents.
lintian --fail-on error,warning --suppress-tags truetype-font-prohibits-installable-embedding "$deb"
echo "==> Resolving its dependencies as on a system with nothing installed"
# apt plans the install from the archive alone, as on a fresh Debian 12, and installs nothing.
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT
apt-get install --simulate -qq -o Dir::State::status="$empty" "./$deb" >/dev/null
echo "==> $deb"
