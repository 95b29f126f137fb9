#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Access to the user settings file, a JUCE properties file in XML form, owned by the preferences object.
    The file is written whole (temporary sibling, then rename) and kept owner-only, because it holds the access
    token. A file that is damaged opens as an empty set and is moved aside as "<name>.damaged" before the first save
    over it. Message thread, or the host's thread while it makes or deletes a processor. */
class KXApplicationProperties
{
public:
    //==============================================================================
    /** Starts with JUCE's default options (no application name), so no file opens before the options are set. */
    KXApplicationProperties();
    /** Closes the settings file, writing any change not yet on disk. */
    ~KXApplicationProperties();

    /** Sets the options of the settings file; a file already open is closed first and reopens on next use. */
    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);
    const juce::PropertiesFile::Options& getStorageParameters() const noexcept { return options; }

    /** The user settings file, opened on first use; null while the application name is empty. A missing, empty or
        damaged file opens empty, with one log line. */
    juce::PropertiesFile* getUserSettings();

    //==============================================================================
    /** A burst of changes to the user settings: while one lives, changes are held in memory; when the outermost
        burst ends, the file is written once, whole, if anything changed. Outside a burst each change is written at
        once. Same thread as the settings file. */
    class WriteBurst
    {
    public:
        explicit WriteBurst (KXApplicationProperties& properties);
        ~WriteBurst();

    private:
        KXApplicationProperties& owner;

        JUCE_DECLARE_NON_COPYABLE (WriteBurst)
    };

    /** Where the user settings file lives for the current options: the user's application data folder, the
        options' folder (or the application name), then the application name with the suffix. */
    juce::File GetUserSettingsFile() const;

private:
    void BeginBurst();
    void EndBurst();

    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> userSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXApplicationProperties)
};
