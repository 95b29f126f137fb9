#!/usr/bin/env bash
# Builds the VST3 bundle, its module package and the VST3 host with a sanitizer in a build folder of its own, then
# runs the threaded host stress on the bundle: the editor open, every automatable parameter automated from the audio
# thread, threads saving and restoring the state; at the end the state read back must be the state last restored.
# Usage: tools/run-stress.sh [seconds] [thread|address|none] [build-folder] [open|closed]
#   (defaults: 120, thread, build-tsan, build-asan or build-stress, open). "address" means AddressSanitizer and UBSan;
#   "none" builds without a sanitizer and also fails a state call that takes longer than 50 ms. "closed" runs with
#   the editor closed.
# Needs a display (DISPLAY). Fails when the run does not finish, a sanitizer reports or the states differ.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-120}"
sanitizer="${2:-thread}"
case "$sanitizer" in
    thread)  flags="-fsanitize=thread"; build="${3:-build-tsan}" ;;
    address) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
             build="${3:-build-asan}" ;;
    none)    flags=""; build="${3:-build-stress}" ;;
    *) echo "sanitizer: thread, address or none" >&2; exit 2 ;;
esac
editor="${4:-open}"
case "$editor" in open|closed) ;; *) echo "editor: open or closed" >&2; exit 2 ;; esac
[ -n "${DISPLAY:-}" ] || { echo "no display (DISPLAY)" >&2; exit 2; }

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -B "$build" -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLINKETT_BUILD_TESTS=OFF -DPLINKETT_BUILD_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=$flags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$flags" "-DCMAKE_MODULE_LINKER_FLAGS=$flags" >/dev/null
cmake --build "$build" --parallel "${PLINKETT_JOBS:-3}" --target plinkett_vst3_host

echo "== stress for ${seconds}s under the ${sanitizer} sanitizer, editor ${editor}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/stress/tsan.supp" \
ASAN_OPTIONS="detect_leaks=0 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
    "$build/tools/plinkett_vst3_host" stress "$seconds" --editor "$editor" \
        $([ "$sanitizer" = none ] && echo "--max-call-ms 50")
