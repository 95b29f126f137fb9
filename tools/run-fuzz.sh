#!/usr/bin/env bash
# Builds the fuzz targets (package reader, GIF decoder) with clang and runs each briefly on a corpus seeded with
# real input. Usage: tools/run-fuzz.sh [seconds] [build-folder] [seed-package]
#   (defaults: 60 seconds per target, build-fuzz, build/module/plugindatafile when it exists)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${2:-build-fuzz}"
seed="${3:-build/module/plugindatafile}"

tools/install-deps.sh

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -B "$build" -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLINKETT_FUZZ=ON \
    -DPLINKETT_BUILD_TESTS=OFF -DPLINKETT_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target plinkett_fuzz_package plinkett_fuzz_gif

corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
# A real package seeds the corpus with every block; small ones keep the fuzzer fast.
if [ -f "$seed" ] && [ ! -f "$corpus/package" ]; then
    cp "$seed" "$corpus/package"
fi
printf 'p\0\0\0' > "$corpus/empty-tree"

ASAN_OPTIONS=detect_leaks=0 "$build/tools/plinkett_fuzz_package" "$corpus" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=10

# The module's animated GIF seeds the decoder's corpus with every kind of block it knows.
gif_corpus="$build/fuzz-corpus-gif"
mkdir -p "$gif_corpus"
cp module/resources/images/spinner.gif "$gif_corpus/spinner.gif"
printf 'GIF89a\1\0\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;' > "$gif_corpus/one-pixel.gif"

ASAN_OPTIONS=detect_leaks=0 "$build/tools/plinkett_fuzz_gif" "$gif_corpus" \
    -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=4096 -timeout=10
