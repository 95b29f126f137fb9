# Sourced by the Ardour runs. make_ardour_home HOME VST3_BUNDLE LV2_BUNDLE PACKAGE: a fresh home with the module package
# installed, the bundles linked where Ardour looks, Ardour's dummy backend shown and Ardour's own VST3 scan made.
# Returns non-zero, with the scanner's output printed, when the scan fails.
make_ardour_home() {
    local home=$1 vst3=$2 lv2=$3 package=$4
    local product="$home/.config/BriselAudio/Plinkett 72Q"
    mkdir -p "$product/Plugin" "$home/.vst3" "$home/.lv2" "$home/.config/ardour7"
    cp "$package" "$product/Plugin/plugindatafile"
    ln -s "$(readlink -f "$vst3")" "$home/.vst3/Plinkett 72Q.vst3"
    ln -s "$(readlink -f "$lv2")" "$home/.lv2/Plinkett 72Q.lv2"
    cat > "$home/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
    # Ardour lists a VST3 only once its own scanner has described it.
    if ! HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner \
        "$home/.vst3/Plinkett 72Q.vst3" > "$home/scan.txt" 2>&1; then
        cat "$home/scan.txt"
        echo "FAILED: Ardour's VST3 scanner did not describe the bundle"
        return 1
    fi
}
