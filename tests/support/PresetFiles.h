#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Writes `file` as the product writes a preset: a "main" tree with its version, name, type and keywords and an
    empty sound. Makes its folder; returns the file. */
inline juce::File WritePresetFile (const juce::File& file, const juce::String& presetName, int presetType = 1,
                                   const juce::String& keywords = {})
{
    juce::ValueTree preset ("main");
    preset.setProperty ("preset_File_Version", 1, nullptr);
    preset.setProperty ("presetName", presetName, nullptr);
    preset.setProperty ("presetType", presetType, nullptr);
    preset.setProperty ("optionalKeywords", keywords, nullptr);
    preset.appendChild (juce::ValueTree ("pd"), nullptr);
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    preset.writeToStream (out);
    return file;
}
