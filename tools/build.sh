#!/usr/bin/env bash
# Installs what is missing and builds everything into the given folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build="${1:-build}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -B "$build" -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
