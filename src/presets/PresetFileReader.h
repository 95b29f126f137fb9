#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads preset files: one value tree in JUCE's binary stream form (root "main" in files, "pt" in the host state).
    Bounded: only regular files up to MAX_FILE_BYTES are read, and the tree is parsed by the bounded reader, so a
    truncated, oversized or hostile file is an error, never a crash. Any thread; touches no GUI object. */
class PresetFileReader
{
public:
    /** Presets hold the module's state block, so allow far more than a typical preset's few kilobytes. */
    static constexpr juce::int64 MAX_FILE_BYTES = 64 * 1024 * 1024;

    /** Reads the file into `tree`. Returns false and sets `error` for a missing, unreadable, oversized or malformed
        file; `tree` is then invalid. */
    static bool Read (const juce::File& file, juce::ValueTree& tree, juce::String& error);

    /** Reads the preset at `file`, if one is there, through the file layer before it is written over: one that
        cannot be read is then never replaced, and one that is no preset this product reads is moved aside first. */
    static void LookBeforeWritingOver (const juce::File& file);

    /** The tree's "presetName", or the file name without extension when the tree has none or is invalid. */
    static juce::String PresetNameOf (const juce::ValueTree& tree, const juce::File& file);
};
