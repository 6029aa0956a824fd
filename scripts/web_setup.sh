#!/usr/bin/env bash
# The WebAssembly build's tool chain and libraries: Debian's emscripten, and the C libraries the
# runner links, built from Debian's source packages into a cache outside the clone. Each library
# lands in CACHE/NAME-VERSION/{include,lib}, so a second run (or a second clone) rebuilds nothing
# and a new package version builds beside the old one. CACHE/libs.cmake names the folders in use;
# the wasm build reads it. Prints the cache folder on its last line.
#
#   TAMBERLO_WEB_CACHE   the cache (default ${XDG_CACHE_HOME:-~/.cache}/tamberlo-web)
set -euo pipefail

cache=${TAMBERLO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamberlo-web}
jobs=$(nproc)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

# --- tools: only what is missing ------------------------------------------------------------
tools=(emscripten node-acorn nodejs dpkg-dev cmake ninja-build make gcc tcl xz-utils bzip2 chromium
       fonts-liberation)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "web_setup: installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi
# emcc's optimiser runs on node and needs acorn from Debian's node modules.
export NODE_PATH=/usr/share/nodejs
# Node 20 runs emscripten's output (configure checks run it) only without its own fetch.
export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}"

# --- source packages ----------------------------------------------------------------------------
# A private apt state in the cache reads the source lists; the system's apt configuration is left
# as it is. Bookworm main comes first; a package whose bookworm files the mirror lacks is taken
# from the next suite that has them (its orig tarball alone when its Debian tarball is missing).
aptdir=$cache/apt
mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial" "$aptdir/src"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
suites=(bookworm trixie)
apt_opts() {
  echo "-o Dir::Etc::SourceList=$aptdir/$1.list -o Dir::Etc::SourceParts=/dev/null" \
    "-o Dir::State::Lists=$aptdir/lists/$1 -o Dir::Cache=$aptdir/cache -o Debug::NoLocking=1"
}
for suite in "${suites[@]}"; do
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite main" > "$aptdir/$suite.list"
  mkdir -p "$aptdir/lists/$suite/partial"
done
lists_read=0
read_lists() {
  ((lists_read)) && return
  for suite in "${suites[@]}"; do
    # shellcheck disable=SC2046
    apt-get $(apt_opts "$suite") update -qq 2>&1 | grep -v "unsandboxed as root" >&2 || true
  done
  lists_read=1
}

# Versions of a source package in a suite, newest first.
versions_in() {
  # shellcheck disable=SC2046
  apt-cache $(apt_opts "$1") showsrc "$2" 2>/dev/null | sed -n 's/^Version: //p' | sort -rV -u
}

# fetch PKG: unpacks the sources into $src and sets $version; the first version whose files
# download wins.
fetch() {
  local pkg=$1 suite v dir dsc orig
  read_lists
  for suite in "${suites[@]}"; do
    for v in $(versions_in "$suite" "$pkg"); do
      dir=$aptdir/src/$pkg-${v//:/_}
      rm -rf "$dir" && mkdir -p "$dir"
      # shellcheck disable=SC2046
      (cd "$dir" && apt-get $(apt_opts "$suite") source --download-only -qq "$pkg=$v" \
        >/dev/null 2>&1) || true
      dsc=$(ls "$dir"/*.dsc 2>/dev/null | head -1 || true)
      orig=$(ls "$dir"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1 || true)
      [ -n "$orig" ] || continue
      src=$dir/tree
      if [ -n "$dsc" ] && ls "$dir"/*.debian.tar.* >/dev/null 2>&1; then
        dpkg-source --no-check -x "$dsc" "$src" >/dev/null
      else
        echo "web_setup: $pkg $v: only the orig tarball is available, built without Debian's patches"
        mkdir -p "$src" && tar xf "$orig" -C "$src" --strip-components=1
      fi
      version=$v
      return 0
    done
  done
  echo "web_setup: no downloadable sources for $pkg" >&2
  return 1
}

prefixes=()
# build NAME PKG RECIPE REVISION: builds PKG's sources with RECIPE into $cache/NAME-VERSION
# unless there. Raise a REVISION when its recipe changes: what an older one built is built again.
build() {
  local name=$1 pkg=$2 fn=$3 recipe=$4 existing
  # The version in use is the newest one that built (the stamp holds the recipe).
  existing=$(ls -d "$cache/$name"-*/ 2>/dev/null | sort -rV | while read -r d; do
    [ "$(cat "$d/.built" 2>/dev/null)" = "$recipe" ] && { echo "${d%/}"; break; }; done || true)
  if [ -n "$existing" ] && [ -z "${TAMBERLO_WEB_REFRESH:-}" ]; then
    prefixes+=("$existing")
    return
  fi
  fetch "$pkg"
  local dest=$cache/$name-${version//:/_}
  if [ "$(cat "$dest/.built" 2>/dev/null)" = "$recipe" ]; then
    prefixes+=("$dest")
    return
  fi
  echo "web_setup: building $name $version"
  rm -rf "$dest" && mkdir -p "$dest/include" "$dest/lib"
  local start=$SECONDS
  local status
  set +e
  (set -e && cd "$src" && "$fn" "$dest") > "$dest.log" 2>&1
  status=$?
  set -e
  if ((status)); then
    echo "web_setup: $name failed; the end of $dest.log:" >&2
    tail -30 "$dest.log" >&2
    exit 1
  fi
  echo "$recipe" > "$dest/.built"
  rm -rf "${src%/tree}"
  echo "web_setup: $name $version built in $((SECONDS - start)) s"
  prefixes+=("$dest")
}

# The prefix of an already built library, for the ones that depend on it.
prefix_of() {
  local p
  for p in "${prefixes[@]}"; do
    case ${p##*/} in "$1"-*) echo "$p"; return;; esac
  done
}

wasm_cflags="-O2"
# The host's pkg-config files must not leak into the wasm builds.
export PKG_CONFIG_LIBDIR=/nonexistent PKG_CONFIG_PATH=
# emcmake names node with a flag node 20 refuses; configure checks that run a program need it.
node_emulator="$(command -v node);--no-experimental-fetch"
cmake_lib() {
  emcmake cmake -S . -B wasm-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$node_emulator" \
    -DCMAKE_C_FLAGS="$wasm_cflags" -DCMAKE_CXX_FLAGS="$wasm_cflags" \
    -DCMAKE_INSTALL_PREFIX="$1" -DBUILD_SHARED_LIBS=OFF "${@:2}"
  ninja -C wasm-build -j"$jobs"
  ninja -C wasm-build install
}

r_zlib() {
  CFLAGS="$wasm_cflags" emconfigure ./configure --static --prefix="$1"
  emmake make -j"$jobs" libz.a
  emmake make install
}

r_png() {
  local z
  z=$(prefix_of zlib)
  CFLAGS="$wasm_cflags" CPPFLAGS="-I$z/include" LDFLAGS="-L$z/lib" \
    emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
    --prefix="$1"
  emmake make -j"$jobs"
  emmake make install
}

r_jpeg() {
  cmake_lib "$1" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
}

r_gif() {
  local f
  for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray; do
    emcc $wasm_cflags -c "$f.c" -o "$f.o"
  done
  emar rcs "$1/lib/libgif.a" dgif_lib.o egif_lib.o gifalloc.o gif_err.o gif_font.o gif_hash.o \
    openbsd-reallocarray.o
  cp gif_lib.h "$1/include/"
}

r_freetype() {
  # Compressed fonts through the zlib above: its own copy would clash with it at link time.
  local z
  z=$(prefix_of zlib)
  cmake_lib "$1" -DFT_REQUIRE_ZLIB=ON -DZLIB_INCLUDE_DIR="$z/include" \
    -DZLIB_LIBRARY="$z/lib/libz.a" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

r_sqlite() {
  # The amalgamation is generated by host tools (tclsh); only it is compiled for wasm.
  ./configure >/dev/null
  make -j"$jobs" sqlite3.c sqlite3.h
  emcc $wasm_cflags -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -DSQLITE_ENABLE_COLUMN_METADATA \
    -c sqlite3.c -o sqlite3.o
  emar rcs "$1/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h "$1/include/"
}

r_imgui() {
  # The core and the OpenGL 3 back end (WebGL 2 through emscripten's GLES 3 headers).
  local f objs=()
  for f in imgui imgui_draw imgui_tables imgui_widgets backends/imgui_impl_opengl3; do
    em++ $wasm_cflags -std=c++17 -I. -c "$f.cpp" -o "${f##*/}.o"
    objs+=("${f##*/}.o")
  done
  emar rcs "$1/lib/libimgui.a" "${objs[@]}"
  mkdir -p "$1/include/imgui"
  cp imgui.h imconfig.h imgui_internal.h imstb_*.h backends/imgui_impl_opengl3.h \
    backends/imgui_impl_opengl3_loader.h "$1/include/imgui/"
}

r_openal() {
  # The loopback device is all the runner opens: the page pulls its samples for Web Audio.
  local off=()
  for b in PIPEWIRE PULSEAUDIO ALSA OSS SOLARIS SNDIO JACK PORTAUDIO COREAUDIO OBOE OPENSL \
    SDL2 SDL3 WAVE; do
    off+=("-DALSOFT_BACKEND_$b=OFF")
  done
  # Its install step needs a newer CMake than bookworm's: the library (its bundled fmt inside)
  # is built and copied by hand. BUILD_LOCAL_INTERFACE is newer than bookworm's CMake too; for a
  # library that is not exported the plain build interface means the same.
  sed -i 's/\$<BUILD_LOCAL_INTERFACE:/$<BUILD_INTERFACE:/' CMakeLists.txt
  # Built without threads (its -pthread would make objects the single-threaded link cannot
  # run), a context starts no event thread: the runner asks for no events.
  sed -i '/^void StartEventThrd(ALCcontext \*ctx)$/{n;a\
#if defined(__EMSCRIPTEN__) \&\& !defined(__EMSCRIPTEN_PTHREADS__)\
    return;\
#endif
}' al/event.cpp
  grep -q __EMSCRIPTEN_PTHREADS__ al/event.cpp
  emcmake cmake -S . -B wasm-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$node_emulator" \
    -DCMAKE_C_FLAGS="$wasm_cflags" -DCMAKE_CXX_FLAGS="$wasm_cflags -fexceptions" -DLIBTYPE=STATIC \
    -DALSOFT_INSTALL=OFF -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF -DALSOFT_TESTS=OFF \
    -DALSOFT_EMBED_HRTF_DATA=OFF -DALSOFT_RTKIT=OFF -DHAVE_PTHREAD=OFF "${off[@]}"
  ninja -C wasm-build -j"$jobs" OpenAL
  cp wasm-build/libopenal.a "$1/lib/"
  cp -r include/AL "$1/include/"
}

r_sndfile() {
  # PCM formats (WAV, AIFF, AU ...) only: the codec libraries are not built for wasm.
  cmake_lib "$1" -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
    -DINSTALL_PKGCONFIG_MODULE=OFF -DBUILD_REGTEST=OFF
}

mkdir -p "$cache"
build zlib zlib r_zlib 1
build png libpng1.6 r_png 1
build jpeg libjpeg-turbo r_jpeg 1
build gif giflib r_gif 1
build freetype freetype r_freetype 2
build sqlite sqlite3 r_sqlite 1
build imgui imgui r_imgui 1
build openal openal-soft r_openal 4
build sndfile libsndfile r_sndfile 1

{
  echo "# Written by scripts/web_setup.sh: the library folders the wasm build uses."
  echo "set(TAMBERLO_WEB_PREFIXES"
  printf '  "%s"\n' "${prefixes[@]}"
  echo ")"
} > "$cache/libs.cmake"
echo "$cache"
