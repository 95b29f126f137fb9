#pragma once

#include "presets/PresetDB.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/** Records the action messages one attached editor instance would receive. */
struct RecordingListener : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Real preset folders in a temporary home, with the database attached and loaded as the first instance does. */
class PresetFolders : public TempHome
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Attaches one more listener; the first attach also loads the database and waits for the scan. */
    PresetDB* Open();
    /** Detaches the newest listener; the last one deletes the database. */
    void Close();
    /** Pumps messages until the scanner run has ended (and its messages were delivered). */
    bool WaitForScan();
    /** Requests a scan and waits for it. */
    void Rescan();

    juce::File UserFolder() const { return ProductFolder().getChildFile ("Presets"); }
    juce::File FactoryFolder() const { return juce::File (PresetDB::GetFactoryPresetFolder()); }

    /** Writes a preset file as the preset writer does (root "main"), creating its folders. */
    static juce::File WritePreset (const juce::File& file, const juce::String& presetName, int presetType = 1,
                                   const juce::String& keywords = {});
    /** Writes a preset of the collection "User Presets" named after its file. */
    juce::File WriteUserPreset (const juce::String& category, const juce::String& name, int presetType = 2,
                                const juce::String& keywords = {}) const;
    /** Sets the file's modification time to the millisecond. */
    static void SetModifiedMs (const juce::File& file, juce::int64 ms);

    /** The entry node at collection / category / file name, invalid when missing. */
    juce::ValueTree Entry (const juce::String& collection, const juce::String& category,
                           const juce::String& name) const;
    /** Entry node names of a category, in order. */
    juce::StringArray EntryNames (const juce::String& collection, const juce::String& category) const;

    PresetDB* db = nullptr;
    CapturingLogger log;
    std::vector<std::unique_ptr<RecordingListener>> listeners;
};
