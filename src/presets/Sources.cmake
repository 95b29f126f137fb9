plinkett_sources(
    presets/PresetDB.cpp
    presets/PresetManager.cpp
    presets/PresetSearchHeader.cpp
    presets/SavePresetWindow.cpp)
