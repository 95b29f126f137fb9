#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Usage: tools/test.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
tools/build.sh "$build"

# Windows (the editor, the Standalone) need a display: start a private Xvfb when none is set.
if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY="$display"
    sleep 1
fi

ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600

# Brief fuzz runs of the package reader and the GIF decoder (clang build of its own, in a folder beside this one).
tools/run-fuzz.sh 30 "$build-fuzz" "$build/module/plugindatafile"
