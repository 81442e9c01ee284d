#!/usr/bin/env bash
# The web version of the game: Emscripten's build of the program, with SDL2 and the libraries it
# needs compiled from Debian's source packages (Emscripten's own ports download from the internet).
#   scripts/web.sh [build]         builds build/web/zarnavo.{html,js,wasm,data}
#   scripts/web.sh serve [PORT]    builds, then serves it on http://127.0.0.1:PORT/ (default 8080)
#   scripts/web.sh test            builds, then plays it in headless Chromium (tests/web)
#   scripts/web.sh bench           builds, then measures its download size, start and frame times
#   scripts/web.sh lighthouse      builds, then runs Lighthouse's mobile audit on it
# The libraries are built once per machine and kept under ${XDG_CACHE_HOME:-~/.cache}/zarnavo-web,
# keyed by the source packages' versions, Emscripten's version and this script's recipes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/build-jobs.sh
what=${1:-build}
# Emscripten's linker needs Debian's node modules (acorn); node runs at build time fetch nothing.
export NODE_PATH=/usr/share/nodejs
emulator="$(command -v node);--no-experimental-fetch"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The build tools: Emscripten, dpkg-source for the source packages, and for the test Chromium.
ensure_tools() {
  local missing=()
  while read -r package; do
    case $package in '' | '#'*) continue ;; esac
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed' ||
      missing+=("$package")
  done <deps/web-packages.txt
  if [ ${#missing[@]} -gt 0 ]; then
    echo "web.sh: installing ${missing[*]}"
    as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Debian's source packages of the libraries, in build order.
packages=(zlib libpng1.6 libjpeg-turbo freetype libsodium libsdl2 libsdl2-ttf)

# A deb-src list of the machine's own suites, used for the downloads only and removed again.
src_list=/etc/apt/sources.list.d/zarnavo-web-src.sources
apt_src=(-o Dir::Etc::sourcelist="$src_list" -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0)

add_source_list() {
  as_root tee "$src_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  as_root apt-get "${apt_src[@]}" update -q >/dev/null
}

remove_source_list() {
  as_root rm -f "$src_list"
}

# The versions of a source package, newest first.
versions_of() {
  apt-cache "${apt_src[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V
}

# Unpacks the newest version of each source package whose files the archive still has (a security
# update's files are sometimes gone from it) into $1, with Debian's patches applied, and records
# which versions were taken in $1/versions.txt.
fetch_sources() {
  local dir=$1 package version
  mkdir -p "$dir"
  : >"$dir/versions.txt"
  for package in "${packages[@]}"; do
    local taken=""
    for version in $(versions_of "$package"); do
      if (cd "$dir" && apt-get "${apt_src[@]}" source -q "$package=$version" >"$package.log" 2>&1); then
        taken=$version
        break
      fi
      echo "web.sh: $package $version is not in the source archive; trying an older one"
    done
    if [ -z "$taken" ]; then
      echo "web.sh: no version of the source package $package could be downloaded" >&2
      return 1
    fi
    echo "$package $taken" >>"$dir/versions.txt"
  done
}

# The folder a package unpacked into.
unpacked() {
  find "$sources" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n 1
}

jobs=$build_jobs
# Size-optimised code, as everything is downloaded by each new player.
web_cflags="-Oz"

# Runs one library's build unless its stamp says it is installed already.
step() {
  local name=$1
  shift
  [ -f "$work/$name.done" ] && return
  echo "web.sh: $name"
  "$@"
  touch "$work/$name.done"
}

cmake_library() {
  local source=$1
  shift
  local build=$work/build-$(basename "$source")
  emcmake cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$web_cflags" -DCMAKE_CXX_FLAGS="$web_cflags" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" "$@" >"$build.log" 2>&1
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1
  cmake --install "$build" >>"$build.log" 2>&1
}

autotools_library() {
  local source=$1
  shift
  local log=$work/$(basename "$source").log
  (cd "$source" && CFLAGS="$web_cflags" emconfigure ./configure --prefix="$prefix" "$@" >"$log" 2>&1 &&
    emmake make -j "$jobs" install >>"$log" 2>&1)
}

build_libraries() {
  local zlib png jpeg freetype sodium sdl ttf
  zlib=$(unpacked zlib)
  png=$(unpacked libpng1.6)
  jpeg=$(unpacked libjpeg-turbo)
  freetype=$(unpacked freetype)
  sodium=$(unpacked libsodium)
  sdl=$(unpacked libsdl2)
  ttf=$(unpacked libsdl2-ttf)

  step zlib autotools_library "$zlib" --static
  step libpng cmake_library "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DZLIB_ROOT="$prefix"
  step libjpeg-turbo cmake_library "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  # Our zlib, not the copy freetype carries; nothing else.
  step freetype cmake_library "$freetype" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DZLIB_ROOT="$prefix"
  # Debian's source of libsodium carries no configure script: autoreconf makes it.
  (cd "$sodium" && { [ -x configure ] || autoreconf -fi >"$work/libsodium-autoreconf.log" 2>&1; })
  step libsodium autotools_library "$sodium" --host=wasm32-unknown-emscripten --disable-shared --enable-static \
    --without-pthreads --disable-ssp --disable-asm --disable-pie
  step SDL2 cmake_library "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  step SDL2_ttf cmake_library "$ttf" -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
}

# The libraries' installed tree for this machine, built if the cache has none for the key.
# On the way out: the deb-src list goes, and a failed library build says where its logs are.
on_exit() {
  local status=$?
  [ -f "$src_list" ] && remove_source_list
  if [ $status -ne 0 ] && [ -n "${work:-}" ]; then
    echo "web.sh: a library failed to build; the logs are under $work" >&2
  fi
}

ensure_libraries() {
  local cache=${ZARNAVO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarnavo-web}
  trap on_exit EXIT
  add_source_list
  local key_text
  key_text=$(
    for package in "${packages[@]}"; do echo "$package $(versions_of "$package" | tr '\n' ' ')"; done
    emcc --version | head -n 1
    sed -n '/^build_libraries()/,/^}/p;/^cmake_library()/,/^}/p;/^autotools_library()/,/^}/p' "$0"
  )
  local key
  key=$(echo "$key_text" | sha256sum | cut -c1-16)
  prefix=$cache/libs-$key
  if [ -f "$prefix/.complete" ]; then
    echo "web.sh: libraries from the cache ($prefix)"
    remove_source_list
    return
  fi
  echo "web.sh: building the libraries into $prefix (once per machine)"
  local started=$SECONDS
  # A build that stopped half way goes on where it stopped: the libraries already installed into
  # the prefix keep their stamps in the work folder.
  work=$cache/work-$key
  sources=$work/sources
  if [ ! -f "$sources/versions.txt" ]; then
    rm -rf "$work" "$prefix"
    mkdir -p "$work" "$prefix"
    fetch_sources "$sources"
  fi
  remove_source_list
  build_libraries
  cp "$sources/versions.txt" "$prefix/versions.txt"
  touch "$prefix/.complete"
  rm -rf "$work"
  work=""
  echo "web.sh: the libraries took $((SECONDS - started)) s"
}

# The game's assets come from the native build (their tools run on this machine).
native_assets() {
  cmake --preset release >/dev/null
  cmake --build --preset release --target zarnavo_assets >/dev/null
}

build_game() {
  export EMCC_CORES=$jobs
  # pkg-config finds the libraries' own files only (emcmake hands EM_PKG_CONFIG_PATH on).
  export EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig:$prefix/share/pkgconfig
  export PKG_CONFIG_LIBDIR=$EM_PKG_CONFIG_PATH
  # A build made with other libraries starts afresh: its cache names theirs.
  if [ -f build/web/CMakeCache.txt ] && ! grep -q "^ZARNAVO_WEB_LIBS:.*=$prefix\$" build/web/CMakeCache.txt; then
    rm -rf build/web
  fi
  emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DZARNAVO_WEB=ON \
    -DZARNAVO_WEB_LIBS="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DZARNAVO_ASSET_DIR="$root/build/release/assets" -DZARNAVO_TESTS=OFF -DZARNAVO_BENCH=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" >build/web-configure.log 2>&1 ||
    { cat build/web-configure.log; exit 1; }
  cmake --build build/web --target zarnavo -j "$jobs"
}

build() {
  ensure_tools
  mkdir -p build
  native_assets
  ensure_libraries
  build_game
  echo "web.sh: the game is in build/web/src/app/ (zarnavo.html)"
}

# Serves the built page on a free loopback port, named in build/web-bench-port, until the script ends.
serve_in_background() {
  ZARNAVO_WEB_SERVE_QUIET=1 python3 tools/web_serve.py --root build/web/src/app --port 0 \
    --port-file build/web-bench-port &
  server=$!
  trap 'kill $server 2>/dev/null; rm -f build/web-bench-port' EXIT
  for _ in $(seq 100); do [ -s build/web-bench-port ] && break; sleep 0.1; done
}

case $what in
  build) build ;;
  libraries)
    ensure_tools
    ensure_libraries
    ;;
  serve)
    build
    exec python3 tools/web_serve.py --root build/web/src/app --port "${2:-8080}"
    ;;
  test)
    build
    exec tests/web/run.sh
    ;;
  bench)
    build
    [ -d tests/web/node_modules/playwright-core ] || (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    serve_in_background
    node bench/web_bench.mjs "http://127.0.0.1:$(cat build/web-bench-port)/" build/web/src/app
    ;;
  lighthouse)
    build
    serve_in_background
    bench/web_lighthouse.sh "http://127.0.0.1:$(cat build/web-bench-port)/"
    ;;
  *)
    echo "usage: scripts/web.sh [build|serve [PORT]|test|bench|lighthouse]" >&2
    exit 2
    ;;
esac
