#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class KXCore;

/** The module's own settings, shared by every instance on the machine: named values kept in one value tree and
    written, whole, to "plugin_properties" in the product's Settings folder after every change. A watch run by the
    panel container's timer notices when another instance has rewritten the file, reloads it and tells the module
    (notify 49).

    Any thread: the tree is guarded by a lock, so a module call and the watch's reload never use it at once. The
    module is notified outside the lock. */
class ModuleProperties
{
public:
    /** The container's timer that runs the watch, and its period. */
    static constexpr int WATCH_TIMER_ID = 1001;
    static constexpr int WATCH_INTERVAL_MS = 1500;

    /** `core` may be null: the watch then reloads without telling anyone. */
    explicit ModuleProperties (KXCore* core);

    /** The file "plugin_properties" in the Settings folder. */
    static juce::File GetPropertiesFile();

    //==============================================================================
    /** Reads the file into the tree. With no file the tree and time keep their values; a damaged or unreadable file
        is logged and leaves an empty tree (the file stays until the next save). */
    void LoadProperties();

    /** Writes the whole tree to a temporary sibling and renames it over the file, so an interrupted or overlapping
        write never leaves the file empty or half written. Returns false, with a log line, when nothing was
        written; the old file then stays as it was. */
    bool SaveProperties();

    /** The watch: when the file's modification time differs from the one recorded at the last load or save,
        reloads it and sends notify 49 to the module. Message thread. */
    void CheckForChanges();

    //==============================================================================
    bool HasProperty (const juce::String& key) const;
    /** True when the key was there, has been removed and the file rewritten. */
    bool RemoveProperty (const juce::String& key);
    /** A copy of the value; void when the key or the tree is missing. */
    juce::var GetProperty (const juce::String& key) const;
    /** The byte count of a binary value; 0 when missing or not binary. */
    int GetPropertyDataSize (const juce::String& key) const;
    /** Copies a binary value's bytes to `dest`; false, `dest` untouched, when missing or not binary. */
    bool GetPropertyData (const juce::String& key, char* dest) const;
    /** Stores an integer, boolean, double, 64-bit integer or text as it is; any other kind as a void value. Saves
        the file, also when the value did not change. */
    void SetProperty (const juce::String& key, const juce::var& value);
    /** Stores a copy of `size` bytes as a binary value and saves the file. A negative size is refused. */
    void SetPropertyData (const juce::String& key, const char* data, int size);

    /** Modification time of `file` in milliseconds since 1970, from the file system's full precision; 0 when it
        cannot be read. */
    static juce::int64 GetModificationTimeMs (const juce::File& file);

    /** Test seam: called after the temporary file is written and before it is renamed over the file. */
    static std::function<void()> beforeRenameForTests;

private:
    void EnsureTree();

    KXCore* core;
    mutable juce::CriticalSection lock;
    juce::ValueTree tree;
    juce::String propertiesFile;
    juce::int64 propertiesTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleProperties)
};
