// libFuzzer target for a host's saved state: any bytes as a VST3 chunk are split by the wrapper's footer rule,
// then the plug-in's part goes to the processor's restore and the private part to the bounded reader, as the VST3
// wrapper does. Nothing may crash, hang or allocate without bound.

#include "FuzzInstance.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/PluginProcessor.h"
#include "core/Vst3StateChunk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* instance = new fuzz::Instance ("state");

    const auto parts = Vst3StateChunk::Split (data, size);
    if (parts.privateData != nullptr)
    {
        juce::ValueTree tree;
        juce::String error;
        BoundedValueTreeReader::Read (parts.privateData, parts.privateBytes, tree, error);
    }
    instance->processor->setStateInformation (data, (int) parts.pluginBytes);
    return 0;
}
