// libFuzzer target for preset files: any bytes as a ".qz731preset" file go through the preset manager's file reader
// into a real instance (panel, MPE, cables and mappings readers) and through the database's name reader. Nothing may
// crash, hang or allocate without bound.

#include "FuzzInstance.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* instance = new fuzz::Instance ("preset");

    auto file = instance->home.getChildFile ("input.qz731preset");
    fuzz::WriteInput (file, data, size);

    PresetDB::GetPresetNameFromInsideFile (file);
    auto* processor = static_cast<KxpluginAudioProcessor*> (instance->processor.get());
    if (auto* presets = processor->GetCore()->GetPresetManager())
        presets->LoadPreset (file.getFullPathName(), false);
    return 0;
}
