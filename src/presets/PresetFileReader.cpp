#include "presets/PresetFileReader.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/base/CheckedNumber.h"
#include "core/base/FileLayer.h"
#include "presets/PresetPaths.h"

bool PresetFileReader::Read (const juce::File& file, juce::ValueTree& tree, juce::String& error)
{
    if (! PresetPaths::IsRegularFile (file.getFullPathName()))
    {
        error = "not a regular file";
        return false;
    }
    // A preset's mappings stay packed: thousands of them would otherwise cost a tree each.
    return BoundedValueTreeReader::ReadFile (file, tree, error, MAX_FILE_BYTES, BoundedValueTreeReader::MAX_NODES,
                                             "mappings");
}

void PresetFileReader::LookBeforeWritingOver (const juce::File& file)
{
    // Bytes that are no preset are remembered as damaged, so the save moves them aside.
    juce::ValueTree tree;
    FileLayer::ReadTree (file, MAX_FILE_BYTES, tree, BoundedValueTreeReader::MAX_NODES, "mappings");
}

juce::String PresetFileReader::PresetNameOf (const juce::ValueTree& tree, const juce::File& file)
{
    if (tree.isValid() && tree.hasProperty ("presetName"))
        return CheckedNumber::TextOf (tree.getProperty ("presetName"));
    return file.getFileNameWithoutExtension();
}
