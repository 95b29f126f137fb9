#pragma once

#include "core/CountedSingleton.h"
#include "presets/TPresetStruct.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

/** One preset collection as its ".presetdb" cache file holds it. */
struct TPresetCollection
{
    juce::String id;
    juce::String name;
    juce::String legalName;
    juce::ValueTree presetTree;
    juce::String path;
};

/** The process-wide preset database and its scanner thread "Preset Scanner". Made by the first preset manager;
    every preset manager counts itself in and the one that lowers the count to 0 stops the thread and deletes it. */
class PresetDB : public juce::Thread,
                 public juce::ActionBroadcaster,
                 public CountedSingleton<PresetDB>
{
public:
    static constexpr int STOP_TIMEOUT_MS = 10000;

    ~PresetDB() override;

    //==============================================================================
    /** Reads the collection caches of the preset folder, then the favourites and recents. Start-up thread. */
    void Load();

    /** Reads "Favorites-And-Recents.xml" of the preset folder. */
    void LoadRecentsAndFavorites();

    /** Index of the named collection, making an empty one when it is missing. */
    int GetCollectionFolderIndex (const juce::String& name);

    /** Sets the user preset folder; false (nothing changes) for an empty path or a path in the factory folder. */
    bool SetUserPresetPath (const juce::String& path, bool);

    /** The user preset folder in effect, with a trailing "/". */
    juce::String GetUserPresetPath() const;

    /** The product folder's "Presets" folder, with a trailing "/". */
    static juce::String GetDefaultPresetFolder();

    /** The factory preset folder, with a trailing "/". */
    static juce::String GetFactoryPresetFolder();

    /** Starts the scanner thread and marks it started. */
    void StartScanner();
    bool ScannerWasStarted() const { return mScannerStarted; }

    int NumCollections() const;
    TPresetCollection GetCollection (int index) const;

private:
    friend class CountedSingleton<PresetDB>;
    PresetDB();
    void run() override;

    mutable juce::CriticalSection mLock;
    juce::String mUserPresetFolder;
    juce::Array<TPresetCollection> mCollections;
    std::unique_ptr<juce::XmlElement> mFavoritesAndRecents;
    std::atomic<bool> mScannerStarted { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDB)
};
