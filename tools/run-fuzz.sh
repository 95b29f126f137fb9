#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan and UBSan) and runs each on a corpus seeded with inputs it can use whole.
# Usage: tools/run-fuzz.sh [seconds-per-target] [build-folder] [seed-package] [target...]
#   (defaults: 60, build-fuzz, build/module/plugindatafile when it exists, every target)
#   Targets: package gif storeanswers settingsfile statechunk propertiesfile catalogcache presetfile presetpack
#   moduleimage modulestate dirnames. An undefined-behaviour report fails a target as a crash does. PLINKETT_JOBS
#   caps the build's jobs; PLINKETT_FUZZ_NO_BUILD=1 runs the targets already in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${2:-build-fuzz}"
seed="${3:-build/module/plugindatafile}"
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(package gif storeanswers settingsfile statechunk propertiesfile catalogcache presetfile presetpack
    moduleimage modulestate dirnames)

if [ "${PLINKETT_FUZZ_NO_BUILD:-0}" != 1 ]; then
    tools/install-deps.sh
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    cmake -B "$build" -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLINKETT_FUZZ=ON \
        -DPLINKETT_BUILD_TESTS=OFF -DPLINKETT_BUILD_BENCH=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build "$build" --parallel "${PLINKETT_JOBS:-$(nproc)}" --target "${targets[@]/#/plinkett_fuzz_}"
fi

for target in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    [ -d "$corpus" ] || rm -f "$corpus"  # an older layout kept single files here
    mkdir -p "$corpus"
    max_len=262144
    if [ "$target" = package ]; then
        # A real package seeds the corpus with every block: the length cap must let the fuzzer read it whole.
        if [ -f "$seed" ]; then
            cp "$seed" "$corpus/package"
            max_len=$(( $(stat -c %s "$seed") + 4096 ))
        fi
        printf 'p\0\0\0' > "$corpus/empty-tree"
    elif [ "$target" = gif ]; then
        # The module's animated GIF seeds the decoder's corpus with every kind of block it knows.
        cp module/resources/images/spinner.gif "$corpus/spinner.gif"
        printf 'GIF89a\1\0\1\0\0\0\0,\0\0\0\0\1\0\1\0\0\2\2D\1\0;' > "$corpus/one-pixel.gif"
    elif [ "$target" = moduleimage ]; then
        # The module's own art (PNG and GIF); the target adds JPEG files and cut copies before it starts.
        cp module/resources/images/*.png module/resources/images/*.gif "$corpus/"
    elif [ "$target" = modulestate ]; then
        # The target writes the instance's own state and preset into the corpus before it starts; earlier states
        # and presets follow, each behind the byte that picks its way in.
        for seed in tools/fuzz/seeds/statechunk/*; do { printf '\0'; cat "$seed"; } > "$corpus/state-$(basename "$seed")"; done
        for seed in tools/fuzz/seeds/presetfile/*; do { printf '\1'; cat "$seed"; } > "$corpus/preset-$(basename "$seed")"; done
    else
        cp tools/fuzz/seeds/"$target"/* "$corpus/"
    fi
    echo "== fuzzing $target for ${seconds}s"
    # halt_on_error: an undefined-behaviour report ends the run as a crash, with its input kept as an artifact.
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/tools/plinkett_fuzz_$target" "$corpus" \
        -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=4096 -timeout=10 \
        -artifact_prefix="$build/fuzz-artifacts-$target-"
done
