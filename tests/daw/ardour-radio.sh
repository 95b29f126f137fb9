#!/usr/bin/env bash
# usage: ardour-radio.sh FORMAT VST3_BUNDLE LV2_BUNDLE PACKAGE
# Runs radio-steps.lua in Ardour's headless Lua session tool in a fresh home (the module package installed, the
# bundles linked where Ardour looks, Ardour's own VST3 scan made) and checks that after every step Ardour comes to read
# exactly the member switched on (and on again once it sets that member off), and still does a second later. Exit 77
# (skipped) without Ardour.
set -uo pipefail
format=$1 vst3=$2 lv2=$3 package=$4
here=$(dirname "$(readlink -f "$0")")
lua=$(command -v ardour7-lua || true)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -z "$lua" ] || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour 7 is not installed (ardour7-lua, $scanner); tools/install-deps.sh installs it"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ardour-radio-XXXXXX")
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$work/tmp"
source "$here/ardour-home.sh"
make_ardour_home "$home" "$vst3" "$lv2" "$package" || exit 1

HOME="$home" TMPDIR="$work/tmp" FMT="$format" SESSDIR="$work/session" \
    VST3ID=ABCDEF019182FAEB4272736C50373251 LV2URI=https://briselaudio.com/plugins/qz731k \
    timeout 240 "$lua" "$here/radio-steps.lua" > "$work/out.txt" 2>&1
status=$?
cat "$work/out.txt"
if [ $status -ne 0 ] || ! grep -q '^DONE' "$work/out.txt"; then
    echo "FAILED: the Ardour session did not run to its end (status $status)"
    exit 1
fi
# "step Attack medium 010 010": the member switched on (or, for "off", the member that is on set off), then what
# Ardour read once it read the step (or after 10 s) and a second later.
wrong=$(awk '$1 == "step" || $1 == "off" {
    want = ($3 == "fast") ? "100" : ($3 == "medium") ? "010" : "001"
    if ($4 != want || $5 != want) print
}' "$work/out.txt")
steps=$(grep -c -E '^(step|off) ' "$work/out.txt")
if [ "$steps" -ne 9 ] || [ -n "$wrong" ]; then
    echo "FAILED: Ardour read a member other than the instance holds after $(echo "$wrong" | grep -c .) of $steps steps:"
    echo "$wrong"
    exit 1
fi
echo "Ardour read every member right after each of $steps steps"
