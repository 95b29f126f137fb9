// libFuzzer target for host states and preset files read into an instance with the project's module loaded, so the
// panel, MPE and mapping readers see controls that exist. The first byte picks the way in (even: a host state, odd:
// a ".qz731preset" file); the rest is the input. Nothing may crash, hang, allocate without bound or reach undefined
// behaviour (the build's UBSan reports fail the run).
//
// Before the corpus is read, the instance's own state and preset, with an MPE assignment and MIDI mappings of a
// real control added, are written into the corpus folder as seeds.

#include "FuzzSupport.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** A home with the package installed where the shell looks for it, and an instance that loaded the module. */
struct ModuleInstance
{
    ModuleInstance()
        : home (fuzz::MakeHomeWithPackage ("module", PLINKETT_PACKAGE_PATH)),
          processor (static_cast<KxpluginAudioProcessor*> (createPluginFilter()))
    {
        processor->prepareToPlay (48000.0, 512);
    }

    juce::File home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};

ModuleInstance& Instance()
{
    static auto* instance = new ModuleInstance();
    return *instance;
}

/** The name of the first control of the panel that can be mapped, or empty. */
juce::String SomeControlName (KXCore& core)
{
    if (auto* container = core.GetGuiManager()->GetContainer())
        for (int i = 0; i < container->GetNumKXComponents(); ++i)
            if (auto component = container->GetKXComponentAt (i); component != nullptr && component->name.isNotEmpty())
                return component->name;
    return {};
}

/** The instance's state with an MPE assignment and two MIDI mappings (one global) of a real control in its preset. */
juce::ValueTree SeedState (KxpluginAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    const auto control = SomeControlName (*processor.GetCore());
    auto preset = tree.getOrCreateChildWithName ("pt", nullptr);

    auto mpe = preset.getOrCreateChildWithName ("mpe", nullptr);
    mpe.setProperty ("pitchBendRange", 24, nullptr);
    mpe.setProperty ("usesPitchBend", true, nullptr);
    juce::ValueTree assignment ("c0");
    assignment.setProperty ("mpeControlName", control, nullptr);
    assignment.setProperty ("paramType", 1, nullptr);
    assignment.setProperty ("polarity", 0, nullptr);
    assignment.setProperty ("relativeMode", 0, nullptr);
    assignment.setProperty ("min", 0.0, nullptr);
    assignment.setProperty ("max", 1.0, nullptr);
    assignment.setProperty ("amount", 1.0, nullptr);
    assignment.setProperty ("curve", 0.5, nullptr);
    mpe.getOrCreateChildWithName ("controls", nullptr).appendChild (assignment, nullptr);

    auto mappings = preset.getOrCreateChildWithName ("mappings", nullptr);
    for (int i = 0; i < 2; ++i)
    {
        juce::ValueTree mapping ("c_" + juce::String (i));
        mapping.setProperty ("controlName", control, nullptr);
        mapping.setProperty ("controller_min", 0.0, nullptr);
        mapping.setProperty ("controller_max", 1.0, nullptr);
        mapping.setProperty ("controlType", 1, nullptr);
        mapping.setProperty ("curve", 0.0, nullptr);
        mapping.setProperty ("isGlobal", i == 0, nullptr);
        const auto message = juce::MidiMessage::controllerEvent (1, 20 + i, 64);
        mapping.setProperty ("data", juce::MemoryBlock (message.getRawData(), (size_t) message.getRawDataSize()), nullptr);
        mappings.appendChild (mapping, nullptr);
    }
    return tree;
}

void WriteSeed (const juce::File& folder, const char* name, juce::uint8 mode, const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    out.writeByte ((char) mode);
    tree.writeToStream (out);
    folder.getChildFile (name).replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    auto& instance = Instance();
    // The first argument that names a folder is the corpus.
    for (int i = 1; i < *argc; ++i)
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ((*argv)[i]);
        if ((*argv)[i][0] == '-' || ! folder.isDirectory())
            continue;
        const auto state = SeedState (*instance.processor);
        WriteSeed (folder, "module-state", 0, state);
        // A preset file holds the same tree as the state's "pt", under the root "main".
        juce::ValueTree preset ("main");
        const auto saved = state.getChildWithName ("pt");
        preset.copyPropertiesFrom (saved, nullptr);
        for (const auto& child : saved)
            preset.appendChild (child.createCopy(), nullptr);
        WriteSeed (folder, "module-preset", 1, preset);
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& instance = Instance();
    if (size == 0)
        return 0;
    const bool asPreset = (data[0] & 1) != 0;
    ++data;
    --size;

    if (asPreset)
    {
        auto file = instance.home.getChildFile ("input.qz731preset");
        fuzz::WriteInput (file, data, size);
        if (auto* presets = instance.processor->GetCore()->GetPresetManager())
            presets->LoadPreset (file.getFullPathName(), false);
    }
    else
    {
        instance.processor->setStateInformation (data, (int) size);
    }

    // What was read is written back, as a host's next save does.
    juce::MemoryBlock saved;
    instance.processor->getStateInformation (saved);
    return 0;
}
