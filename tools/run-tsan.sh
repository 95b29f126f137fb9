#!/usr/bin/env bash
# Builds the host-state, restore, mapping and formats tests with ThreadSanitizer into the given folder (default
# build-tsan) and runs them; fails when a test fails or the checker reports anything (reports land in
# <folder>/tsan-reports). Needs a display (Xvfb) for the hosted editors.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

build="${1:-build-tsan}"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -B "$build" -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLINKETT_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
    -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
cmake --build "$build" --parallel "${PLINKETT_JOBS:-$(nproc)}" --target tests_presets tests_formats tests_midi \
    Plinkett72Q_VST3 Plinkett72Q_LV2 plinkett_juce_host plinkett_vst3_host

# The folder may be given relative to the checkout or absolute.
reports="$(cd "$build" && pwd)/tsan-reports"
rm -rf "$reports" && mkdir -p "$reports"
export TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 history_size=4 log_path=$reports/report suppressions=$PWD/tools/tsan-suppressions.txt"
status=0
ctest --test-dir "$build" -j "${PLINKETT_JOBS:-$(nproc)}" --timeout 900 --output-on-failure \
    -R "HostState|HostRestore|HostSave|AutomationBesideARestore|PackagedModuleState|Vst3StateChunk|Vst3Handler|FormatHost|EachFormat|LearnedControls|MappingPersistence|KeyedMapping|ValueOrder" \
    || status=1
if compgen -G "$reports/report*" >/dev/null; then
    echo "ThreadSanitizer reported:"; cat "$reports"/report*; status=1
fi
exit $status
