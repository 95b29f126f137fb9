#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Usage: tools/test.sh [build-folder]
# Builds and runs tests with as many jobs as the machine has cores (PLINKETT_JOBS sets another count).
# Every test that did not run (skipped: no display, no root, a program missing) is listed with its reason; with
# PLINKETT_FAIL_ON_SKIP=1 (the CI run) such a test fails the run, since tools/install-deps.sh installs what each test
# needs. Disabled tests (the helper children other tests start in a process of their own) are not counted.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
tools/build.sh "$build"

# Windows (the editor, the Standalone) need a display: start a private Xvfb when none is set. Without -noreset the
# server resets whenever its last client leaves, which the parallel tests' short connections make happen often; a
# test connecting during a reset loses its connection at its first request and dies of SIGPIPE.
if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY="$display"
    sleep 1
fi

results="$(cd "$build" && pwd)/Testing/ctest-results.xml"
rm -f "$results"
ctest --test-dir "$build" --output-on-failure --parallel "${PLINKETT_JOBS:-$(nproc)}" --timeout 600 \
    --output-junit "$results"

# ctest counts a skipped test as passed.
skipped=$(tools/skipped-tests.py "$results")
if [ -n "$skipped" ]; then
    echo "Tests that did not run:"
    echo "$skipped"
    if [ "${PLINKETT_FAIL_ON_SKIP:-0}" = 1 ]; then
        echo "FAILED: every test must run here (tools/install-deps.sh installs what each one needs)"
        exit 1
    fi
fi

# A brief fuzz run of each reader of outside bytes (clang build of its own, in a folder beside this one).
tools/run-fuzz.sh 20 "$build-fuzz" "$build/module/plugindatafile"
