#!/usr/bin/env bash
# Builds the package-reader fuzz target with clang and runs it briefly on a corpus seeded with a real package.
# Usage: tools/run-fuzz.sh [seconds] [build-folder] [seed-package]
#   (defaults: 60, build-fuzz, build/module/plugindatafile when it exists)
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
cmake --build "$build" --parallel "$(nproc)" --target plinkett_fuzz_package

corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
# A real package seeds the corpus with every block; small ones keep the fuzzer fast.
if [ -f "$seed" ] && [ ! -f "$corpus/package" ]; then
    cp "$seed" "$corpus/package"
fi
printf 'p\0\0\0' > "$corpus/empty-tree"

ASAN_OPTIONS=detect_leaks=0 "$build/tools/plinkett_fuzz_package" "$corpus" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=10
