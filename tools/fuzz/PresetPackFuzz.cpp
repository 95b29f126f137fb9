// libFuzzer target for preset packs: any bytes as a ZIP archive go through the preset database's import, as a user
// pack and as a factory pack. Nothing may crash, hang, allocate without bound or write outside the collection folders.

#include "FuzzInstance.h"

#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The instance keeps the preset database alive.
    [[maybe_unused]] static auto* instance = new fuzz::Instance ("presetpack");

    auto* database = PresetManager::presetDB;
    if (database == nullptr)
        return 0;
    for (const bool factory : { false, true })
    {
        juce::ZipFile zip (new juce::MemoryInputStream (data, size, false), true);
        const juce::String name (factory ? "Fuzz Factory" : "Fuzz User");
        database->ImportCollection (zip, name, factory);
        // Each input starts from empty folders, so the disk use stays bounded.
        juce::File (database->GetUserPresetPath()).getChildFile (name).deleteRecursively();
        juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile (name).deleteRecursively();
    }
    // The import starts a scan; it ends before the next input (and before the process exits under it).
    constexpr int SCAN_WAIT_MS = 10000;
    for (int waited = 0; database->IsScanning() && waited < SCAN_WAIT_MS; ++waited)
        juce::Thread::sleep (1);
    return 0;
}
