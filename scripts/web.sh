#!/usr/bin/env bash
# Builds the page that plays games in a browser into a folder: index.html, the page runner's
# .js/.wasm, the Liberation fonts and the example games packed. With --serve it then serves
# the folder on 127.0.0.1 (node; PORT default 8080).
#
#   scripts/web.sh [--serve [PORT]]
#   TAMBERLO_WEB_BUILD   the wasm build folder (default build-web)
#   TAMBERLO_WEB_PAGE    the page's folder (default BUILD/page)
#   TAMBERLO_PACK        the native pack tool (default: the first of build-test, build, or a
#                        build-pack folder made for it)
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs
build=${TAMBERLO_WEB_BUILD:-build-web}
page=${TAMBERLO_WEB_PAGE:-$build/page}
fonts=/usr/share/fonts/truetype/liberation

[ -d "$fonts" ] || { echo "web.sh: no $fonts (install fonts-liberation)" >&2; exit 1; }
if [ ! -f "$build/build.ninja" ]; then
  emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
ninja -C "$build" tamberlo_page

pack=${TAMBERLO_PACK:-}
if [ -z "$pack" ]; then
  for b in build-test build; do
    [ -x "$b/tamberlo-pack" ] && { pack=$b/tamberlo-pack; break; }
  done
fi
if [ -z "$pack" ]; then
  cmake -S . -B build-pack -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C build-pack tamberlo-pack
  pack=build-pack/tamberlo-pack
fi

mkdir -p "$page/games" "$page/fonts"
cp web/index.html web/page.js "$build/tamberlo_page.js" "$build/tamberlo_page.wasm" "$page/"
names=()
for face in Sans Serif Mono; do
  for style in Regular Bold Italic BoldItalic; do
    cp "$fonts/Liberation$face-$style.ttf" "$page/fonts/"
    names+=("\"Liberation$face-$style.ttf\"")
  done
done
(IFS=,; echo "[${names[*]}]") >"$page/fonts.json"
games=()
for dir in examples/*/; do
  name=$(basename "$dir")
  "$pack" build "$dir" "$page/games/$name.game" >/dev/null
  games+=("\"$name.game\"")
done
(IFS=,; echo "[${games[*]}]") >"$page/games.json"
echo "web.sh: the page is in $page"

if [ "${1:-}" = "--serve" ]; then
  exec node scripts/web_serve.js "$page" "${2:-8080}"
fi
