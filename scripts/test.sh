#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# Includes point down the floors of src/ (README, "Layout"); instant, so it goes first.
bash scripts/check_floors.sh
bash scripts/setup.sh
build=build-test
# ccache, when the machine has it, makes a rebuild in a fresh clone cheap; paths are taken relative
# to the checkout so that clones in other folders share the cache.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DTAMBERLO_SANITIZE=ON \
  "${launcher[@]}" >/dev/null
ninja -C "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
# SDL's own start-up leaks; see the file for why.
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# LeakSanitizer's tracer crashes at exit on GL driver threads still alive then. The test binary
# sets the same for itself (tests/gl_env.cpp); these reach the tests that run the runner alone.
export LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
# The Debian package, made from the same build.
bash scripts/check_package.sh "$build"


# The fuzz targets as libFuzzer builds them (clang): compiled and linked only, so that they never
# rot; the tests above already run each over its seeds and their mutants.
fuzz=build-fuzz-check
CXX=clang++ cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=FuzzCheck -DCMAKE_CXX_FLAGS="-O0" "${launcher[@]}" \
  -DTAMBERLO_FUZZ=ON -DTAMBERLO_TESTS=OFF >/dev/null
ninja -C "$fuzz" fuzz_load fuzz_main_block fuzz_compile fuzz_saved_game fuzz_apply_save fuzz_sound \
  fuzz_package fuzz_net fuzz_make_seeds
