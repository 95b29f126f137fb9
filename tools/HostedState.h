#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's own part of the chunk its VST3 component saves (without the wrapper's footer), as a tree. */
juce::ValueTree ChunkTree (const juce::MemoryBlock& chunk);

/** The plug-in's own chunk inside a JUCE VST3 host's saved state, as a tree; invalid when the state holds none. */
juce::ValueTree PluginTree (const juce::MemoryBlock& hostState);

/** `hostState` with the plug-in's own chunk replaced by `tree`; the wrapper's private data stays as it was. Empty
    when the state holds no chunk. */
juce::MemoryBlock WithPluginTree (const juce::MemoryBlock& hostState, const juce::ValueTree& tree);
