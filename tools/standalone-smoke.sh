#!/usr/bin/env bash
# Starts the Standalone in a fresh home folder on the current display, checks that it comes up and stays up, then
# asks it to quit and checks that it ends cleanly. Usage: standalone-smoke.sh <standalone-executable>
set -u
app="$1"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" "$app" >"$home/out.txt" 2>&1 &
pid=$!

# Up means: the process lives and has written its settings folder and usage log.
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { echo "the Standalone ended early"; cat "$home/out.txt"; exit 1; }
    [ -d "$home/.config/BriselAudio/Plinkett 72Q/Logs" ] && break
    sleep 0.1
done
[ -d "$home/.config/BriselAudio/Plinkett 72Q/Logs" ] || { echo "no usage log was started"; exit 1; }
sleep 2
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
log=$(ls "$home/.config/BriselAudio/Plinkett 72Q/Logs/"*.txt | head -n 1)
grep -q "STARTING UP Plinkett 72Q: wrapper type = Standalone" "$log" || { echo "no start-up line in $log"; exit 1; }
grep -q "~KxpluginAudioProcessor EXIT" "$log" || { echo "no clean teardown in $log"; cat "$log"; exit 1; }
echo "Standalone started and quit (status $status)"
