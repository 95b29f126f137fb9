#!/usr/bin/env bash
# Starts the Standalone in a fresh home folder on the current display, checks that it comes up and stays up, then
# asks it to quit and checks that it ends cleanly. Usage: standalone-smoke.sh <standalone-executable>
# [--odd-names | --link-loops | --special-files]
# With --odd-names the home holds, in each folder a start lists or writes, files whose names are not UTF-8; every
# one of them in a folder that is listed must be named, with its bytes escaped, in the output or the usage log.
# With --link-loops the same folders, and the fonts folders, hold links back to themselves, to the folder above and
# to each other: the window must be drawn, and the folders the start left out named in the usage log.
# With --special-files the fonts folders and the preset folders hold named pipes (and links to them), a socket and a
# device named like fonts, presets and caches: the window must be drawn, each font-named one be named once in the
# usage log as no regular file, and each pipe still be there.
set -u
app="$1"
odd_names=0
link_loops=0
special_files=0
[ "${2:-}" = "--odd-names" ] && odd_names=1
[ "${2:-}" = "--link-loops" ] && link_loops=1
[ "${2:-}" = "--special-files" ] && special_files=1
tools=$(dirname "$0")
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
product="$home/.config/BriselAudio/Plinkett 72Q"
logs="$product/Logs"

# Each place: folder, name prefix, name suffix, whether a start lists it (the stale-save sweep of the settings, the
# log rotation, the fonts of the first text drawn, the preset scan, the sweep of interrupted saves in the cache and
# plug-in folders).
places=("$product/Settings|Plinkett 72Q_temp|.settings|1" "$logs|a|.txt|1" "$home/.fonts|f|.ttf|1"
    "$product/Presets/Mine/Pads|b|.qz731preset|1" "$product/Cache|c|.db|1" "$product/Plugin|p||1")
# The odd bytes, and the form log lines show them in: an encoded zero before letters, an overlong "/", 0xFF, a lone
# continuation byte, a surrogate, a lead byte no character has.
odd_bytes=($'\xc0\x80zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz'
    $'\xc0\xaf' $'\xff' $'\x80' $'\xed\xa0\x80' $'\xf5\x80\x80\x80')
odd_shown=('\xc0\x80zzzz' '\xc0\xaf' '\xff' '\x80' '\xed\xa0\x80' '\xf5\x80\x80\x80')
if [ $odd_names = 1 ]; then
    for place in "${places[@]}"; do
        IFS='|' read -r folder prefix suffix _ <<<"$place"
        mkdir -p "$folder"
        for bytes in "${odd_bytes[@]}"; do : >"$folder/$prefix$bytes$suffix"; done
    done
fi

if [ $link_loops = 1 ]; then
    fonts="$home/.fonts"
    xdg_fonts="$home/.local/share/fonts"
    mkdir -p "$fonts" "$xdg_fonts" "$product/Presets/Mine/Pads" "$product/Cache/Downloads/7428" "$product/Plugin" \
        "$product/Settings" "$logs"
    # As found: two links of the fonts folder to itself. Then the folder above, and the two fonts folders linking to
    # each other.
    ln -s . "$fonts/a"; ln -s . "$fonts/b"; ln -s .. "$fonts/up"
    ln -s ../.local/share/fonts "$fonts/xdg"; ln -s ../../../.fonts "$xdg_fonts/home"
    for folder in Presets Presets/Mine Presets/Mine/Pads Settings Logs Cache Cache/Downloads Cache/Downloads/7428 Plugin
    do
        ln -s . "$product/$folder/self"
    done
    for folder in Presets/Mine/Pads Settings Logs Cache Cache/Downloads/7428 Plugin; do ln -s .. "$product/$folder/up"; done
fi

if [ $special_files = 1 ]; then
    fonts="$home/.fonts"
    xdg_fonts="$home/.local/share/fonts"
    pads="$product/Presets/Mine/Pads"
    mkdir -p "$fonts" "$xdg_fonts" "$pads"
    # A pipe's blocking open waits for a writer: each of these hung the first text drawn, or a start, for good.
    mkfifo "$fonts/f.ttf" "$xdg_fonts/pipe" "$pads/p.qz731preset" "$product/Presets/pipe.presetdb"
    ln -s pipe "$xdg_fonts/x.ttf"
    ln -s /dev/zero "$fonts/zero.otf"
    ln -s /dev/zero "$pads/z.qz731preset"
    python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$fonts/s.pfb"
fi

# True when each font-named file that is no regular file was named once.
special_files_logged() {
    local name lines
    lines=$(cat "$logs"/Log*.txt 2>/dev/null)
    for name in "$fonts/f.ttf" "$xdg_fonts/x.ttf" "$fonts/zero.otf" "$fonts/s.pfb"; do
        [ "$(grep -cF -- "Skipping $name: it is not a regular file." <<<"$lines")" = 1 ] || return 1
    done
}

# True when the fonts' and presets' links back were met and named, each once by each scan (the fonts are scanned
# once, the presets at each full pass).
link_loops_logged() {
    local line lines passes
    lines=$(cat "$logs"/Log*.txt 2>/dev/null)
    for line in "/a: it was read already, under another path." "/b: it was read already, under another path."; do
        [ "$(grep -cF -- "$line" <<<"$lines")" = 1 ] || return 1
    done
    passes=$(grep -cF -- "Scanning for USER PRESETS" <<<"$lines")
    [ "$passes" -ge 1 ] || return 1
    for line in "Skipping folder $product/Presets/self: it was read already" \
        "Skipping folder $product/Presets/Mine/self: it was read already"; do
        [ "$(grep -cF -- "$line" <<<"$lines")" = "$passes" ] || return 1
    done
}

# True when every odd name of a listed folder is named in the output or the usage log.
all_odd_names_logged() {
    local place folder prefix suffix listed shown
    for place in "${places[@]}"; do
        IFS='|' read -r folder prefix suffix listed <<<"$place"
        [ "$listed" = 1 ] || continue
        for shown in "${odd_shown[@]}"; do
            cat "$home/out.txt" "$logs"/Log*.txt 2>/dev/null | grep -qF -- "Skipping file $prefix$shown" || return 1
        done
    done
}

HOME="$home" "$app" >"$home/out.txt" 2>&1 &
pid=$!

# Up means: the process lives and has written its settings folder and usage log.
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { echo "the Standalone ended early"; cat "$home/out.txt"; exit 1; }
    [ -d "$logs" ] && break
    sleep 0.1
done
[ -d "$logs" ] || { echo "no usage log was started"; exit 1; }
sleep 2
if [ $odd_names = 1 ]; then
    # The fonts are scanned as the window first draws text, the presets by the scan: both soon after the start.
    for _ in $(seq 1 300); do all_odd_names_logged && break; sleep 0.1; done
fi
if [ $link_loops = 1 ]; then
    # Drawn: the first text drawn scans the fonts. Generous: the suite runs beside other work.
    "$tools/window-drawn.py" "Plinkett 72Q" 60 || { cat "$home/out.txt"; kill -9 "$pid"; exit 1; }
    for _ in $(seq 1 300); do link_loops_logged && break; sleep 0.1; done
fi
if [ $special_files = 1 ]; then
    "$tools/window-drawn.py" "Plinkett 72Q" 60 || { cat "$home/out.txt"; kill -9 "$pid"; exit 1; }
    for _ in $(seq 1 300); do special_files_logged && break; sleep 0.1; done
fi
kill -0 "$pid" 2>/dev/null || { echo "the Standalone ended while idle"; cat "$home/out.txt"; exit 1; }

kill -INT "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the Standalone did not quit"; kill -9 "$pid"; exit 1
fi
wait "$pid"
status=$?
log=$(ls "$logs"/Log*.txt | head -n 1)
grep -q "STARTING UP Plinkett 72Q: wrapper type = Standalone" "$log" || { echo "no start-up line in $log"; exit 1; }
grep -q "~KxpluginAudioProcessor EXIT" "$log" || { echo "no clean teardown in $log"; cat "$log"; exit 1; }
if [ $odd_names = 1 ] && ! all_odd_names_logged; then
    echo "a name that is not UTF-8 was not logged:"; cat "$home/out.txt" "$log"; exit 1
fi
if [ $link_loops = 1 ] && ! link_loops_logged; then
    echo "a link back to a folder was not named once:"; cat "$home/out.txt" "$log"; exit 1
fi
if [ $special_files = 1 ]; then
    special_files_logged || { echo "a font-named file that is no regular file was not named once:"; cat "$log"; exit 1; }
    for pipe in "$fonts/f.ttf" "$xdg_fonts/pipe" "$pads/p.qz731preset" "$product/Presets/pipe.presetdb"; do
        [ -p "$pipe" ] || { echo "the pipe $pipe is gone"; exit 1; }
    done
fi
echo "Standalone started and quit (status $status)"
