#!/usr/bin/env bash
# usage: ardour-programs.sh FORMAT VST3_BUNDLE LV2_BUNDLE PACKAGE FACTORY_PRESETS [EXPORTS]
# Runs program-steps.lua in Ardour's headless Lua session tool in a fresh home (the module package and the factory
# presets installed, the bundles linked where Ardour looks, Ardour's own VST3 scan made) and checks what a musician
# meets: Ardour offers the current category's presets as programs (VST3); a live program change from Ardour's
# keyboard loads program 1 (a sine bass) before each pass; the region's program change to program 0 (a bright lead an
# octave up) changes the sound in the real-time pass, and in every export (EXPORTS of them, default 3) within one
# block of its place; the instrument's Gain follows its automation lane through the program change, whose preset has a
# gain of its own: the lane's point at the program change is the last word. Exit 77 (skipped) without Ardour.
set -uo pipefail
format=$1 vst3=$2 lv2=$3 package=$4 presets=$5
here=$(dirname "$(readlink -f "$0")")
lua=$(command -v ardour7-lua || true)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -z "$lua" ] || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour 7 is not installed (ardour7-lua, $scanner); tools/install-deps.sh installs it"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ardour-programs-XXXXXX")
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$work/tmp"
source "$here/ardour-home.sh"
make_ardour_home "$home" "$vst3" "$lv2" "$package" || exit 1
cp -R "$presets" "$home/.config/BriselAudio/Plinkett 72Q/Factory Presets"

exports=${6:-3}
# Ardour 7.3's export corrupts its own heap now and then: glibc aborts in the export graph's teardown, in the next
# export's set-up or at the session's save or close (the chunks found bad are the export's own objects), and so it
# does with Ardour's own synth as the instrument and none of this project's code loaded. A run that Ardour aborts
# (SIGABRT, SIGSEGV) is run again from the start, at most four times in all; each attempt is listed.
for attempt in 1 2 3 4; do
    rm -rf "$work/session" "$work/tmp"/*
    HOME="$home" TMPDIR="$work/tmp" FMT="$format" SESSDIR="$work/session" HERE="$here" EXPORTS=$exports \
        VST3ID=ABCDEF019182FAEB4272736C50373251 LV2URI=https://briselaudio.com/plugins/qz731k \
        timeout 160 "$lua" "$here/program-steps.lua" > "$work/out.txt" 2>&1
    status=$?
    if [ $status -eq 134 ] || [ $status -eq 139 ]; then
        echo "attempt $attempt: Ardour aborted (status $status): $(grep -m1 -E 'corrupt|invalid|free\(\)|munmap' \
            "$work/out.txt")"
        continue
    fi
    break
done
grep -E '^(preset|TPC|REC|export|DONE)' "$work/out.txt"
if [ $status -ne 0 ] || ! grep -q '^DONE' "$work/out.txt"; then
    tail -n 30 "$work/out.txt"
    echo "FAILED: the Ardour session did not run to its end (status $status)"
    exit 1
fi
failed=0
if [ "$format" = VST3 ] && [ "$(grep -c '^preset .* true$' "$work/out.txt")" -ne 3 ]; then
    echo "FAILED: Ardour does not offer the three factory presets as the instrument's programs"
    failed=1
fi
# Every 20 ms of the real-time pass the instrument holds the lane's value: before the program change, and from the
# time the message thread has served it (the preset's own gain stands until Ardour's next block gives the lane's
# value again; the real-time pass changes the sound 40-80 ms after the program change).
tpc=$(awk '$1 == "TPC" { print $2 / 48000 }' "$work/out.txt")
gains=$(awk -v tpc="$tpc" '$1 == "GAIN" && $2 > 0.1 && ($2 < tpc - 0.03 || $2 > tpc + 0.25) && $2 < 7 {
    n++; want = $2 < tpc ? 0.3 : 0.6
    if ($3 < want - 0.002 || $3 > want + 0.002 || $4 < want - 0.002 || $4 > want + 0.002) { bad++; if (bad == 1) first = $0 }
} END { printf "%d %d %s", n, bad, first }' "$work/out.txt")
read -r readings off firstoff <<< "$gains"
echo "gain readings $readings, off the lane $off ${firstoff:+(first: $firstoff)}"
if [ "${readings:-0}" -lt 50 ] || [ "${off:-1}" -ne 0 ]; then
    echo "FAILED: the instrument's Gain did not follow its automation lane through the program change"
    failed=1
fi
switches=$(python3 "$here/program-switch.py" "$work/out.txt" "$work/session")
echo "$switches"
# Program 1 plays before the program change in every render; the sound changes within one block (20 ms windows) of
# the program change in every export, and at all in the real-time pass (whenever the message thread comes round).
wrong=$(echo "$switches" | awk '
    $3 >= 250 { print $1 ": program 1 was not playing before the program change"; next }
    $5 == "none" { print $1 ": the sound never changed to program 0"; next }
    $1 != "realtime" && $5 > 20 { print $1 ": the sound changed " $5 " ms after the program change" }')
if [ "$(echo "$switches" | grep -c '^export')" -ne $exports ] || ! echo "$switches" | grep -q '^realtime'; then
    echo "FAILED: not every render was found"
    failed=1
fi
if [ -n "$wrong" ]; then
    echo "FAILED:"
    echo "$wrong"
    failed=1
fi
[ $failed -eq 0 ] && echo "every render changed to the program's sound at its program change"
exit $failed
