#!/usr/bin/env bash
# Builds the package-reader fuzz target with clang and runs it briefly on a corpus seeded with a real package.
# Usage: tools/run-fuzz.sh [seconds] [build-folder]   (defaults: 60, build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${2:-build-fuzz}"

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -B "$build" -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLINKETT_FUZZ=ON \
    -DPLINKETT_BUILD_TESTS=OFF -DPLINKETT_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" --parallel "$(nproc)" --target plinkett_fuzz_package plinkett_module_package

corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
# A real package seeds the corpus with every block; small ones keep the fuzzer fast.
[ -f "$corpus/package" ] || cp "$build/module/plugindatafile" "$corpus/package"
printf 'p\0\0\0' > "$corpus/empty-tree"

ASAN_OPTIONS=detect_leaks=0 "$build/tools/plinkett_fuzz_package" "$corpus" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=10
