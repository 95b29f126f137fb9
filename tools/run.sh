#!/usr/bin/env bash
# Installs what is missing, builds the instrument, installs its module package where it looks for it, and starts
# the Standalone. Usage: tools/run.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
tools/build.sh "$build"

# The module package goes where the catalog looks for it: ~/.config/BriselAudio/Plinkett 72Q/Plugin/.
package="$build/module/plugindatafile"
if [ -f "$package" ]; then
    plugin_folder="$HOME/.config/BriselAudio/Plinkett 72Q/Plugin"
    mkdir -p "$plugin_folder"
    cp "$package" "$plugin_folder/plugindatafile.tmp" && mv "$plugin_folder/plugindatafile.tmp" "$plugin_folder/plugindatafile"
fi

# The factory presets go to the product's factory preset folder.
if [ -d "$build/module/Factory Presets" ]; then
    mkdir -p "$HOME/.config/BriselAudio/Plinkett 72Q/Factory Presets"
    cp -R "$build/module/Factory Presets/." "$HOME/.config/BriselAudio/Plinkett 72Q/Factory Presets/"
fi

standalone="$build/src/Plinkett72Q_artefacts/RelWithDebInfo/Standalone/Plinkett 72Q"
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: starting the instrument under Xvfb."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$standalone"
fi
exec "$standalone"
