#!/usr/bin/env bash
# Installs what is missing and builds everything into the given folder (default: build), with as many jobs as the
# machine has cores (PLINKETT_JOBS sets another count).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build="${1:-build}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -B "$build" -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "${PLINKETT_JOBS:-$(nproc)}"
