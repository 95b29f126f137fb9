#!/usr/bin/env bash
# usage: ardour-remove.sh VST3_BUNDLE LV2_BUNDLE PACKAGE
# Runs remove-held.lua in Ardour's headless Lua session tool under gdb, with every values-changed notice held inside
# Ardour's handler (hold-notice.gdb) while Ardour removes the instrument, and then closes the session, right after a
# radio switch: Ardour must run to its end, the notice held each time. Exit 77 (skipped) without Ardour or gdb.
set -uo pipefail
vst3=$1 lv2=$2 package=$3
here=$(dirname "$(readlink -f "$0")")
session=/usr/lib/ardour7/luasession
if [ ! -x "$session" ] || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ] || ! command -v gdb > /dev/null; then
    echo "SKIPPED: Ardour 7 ($session) or gdb is not installed; tools/install-deps.sh installs them"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ardour-remove-XXXXXX")
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$work/tmp"
source "$here/ardour-home.sh"
make_ardour_home "$home" "$vst3" "$lv2" "$package" || exit 1

HOME="$home" TMPDIR="$work/tmp" SESSDIR="$work/session" VST3ID=ABCDEF019182FAEB4272736C50373251 \
    HOLD_US=1000000 HOLD_MARKS="$work/holds.txt" LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 \
    ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7 VAMP_PATH=/usr/lib/ardour7/vamp \
    timeout -k 10 240 gdb -q -batch -x "$here/hold-notice.gdb" --args "$session" "$here/remove-held.lua" \
    > "$work/out.txt" 2>&1
status=$?
cat "$work/out.txt"
if [ $status -ne 0 ] || ! grep -q '^DONE' "$work/out.txt" || grep -q 'received signal' "$work/out.txt"; then
    echo "FAILED: Ardour did not run to its end (status $status)"
    exit 1
fi
held=$(grep -c '^@@ notice held' "$work/out.txt")
if [ "$held" -lt 2 ]; then
    echo "FAILED: the notice was held $held times, not at the removal and at the close"
    exit 1
fi
echo "Ardour removed the instrument and closed the session with the notice held in its handler ($held holds)"
