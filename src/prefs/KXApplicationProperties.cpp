#include "prefs/KXApplicationProperties.h"

#include "core/UtilityFunctions.h"

#include <sys/stat.h>

namespace
{
const char* const ROOT_TAG = "PROPERTIES"; // root element of JUCE's XML properties form
const char* const DAMAGED_SUFFIX = ".damaged";

constexpr mode_t OWNER_ONLY_FILE = S_IRUSR | S_IWUSR;
constexpr mode_t OWNER_ONLY_FOLDER = S_IRWXU;

enum class FileState
{
    missing,
    empty,
    damaged,
    good
};

FileState Classify (const juce::File& file)
{
    if (! file.exists())
        return FileState::missing;
    if (file.existsAsFile() && file.getSize() == 0)
        return FileState::empty;
    // Only the XML form is ours: JUCE's binary form or any other root counts as damaged.
    if (! file.existsAsFile() || juce::parseXMLIfTagMatches (file, ROOT_TAG) == nullptr)
        return FileState::damaged;
    return FileState::good;
}

/** A properties file that keeps itself owner-only, logs a failed save and never writes over a file it could not
    read: such a file is moved aside before the first save. JUCE writes the XML through a temporary sibling that is
    renamed over the file, so a save either replaces the whole file or leaves the old one. */
class SettingsFile : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& file, const Options& options, bool fileIsDamaged)
        : juce::PropertiesFile (file, options),
          damagedFileInPlace (fileIsDamaged),
          saveDelayMs (options.millisecondsBeforeSaving)
    {
        if (damagedFileInPlace)
        {
            // JUCE may have read part of it (or its binary form): start from an empty set, as for a missing file.
            const juce::ScopedLock sl (getLock());
            getAllProperties().clear();
        }
    }

    ~SettingsFile() override
    {
        // Do the base destructor's pending save here, so that it is secured and logged like any other.
        if (needsToBeSaved() && MoveDamagedFileAside())
        {
            saveIfNeeded();
            CheckSave();
        }
        setNeedsToBeSaved (false);
    }

    /** Holds changes in memory until the outermost burst ends, then writes them in one save. */
    void BeginBurst() { ++burstDepth; }

    void EndBurst()
    {
        if (burstDepth > 0 && --burstDepth == 0 && needsToBeSaved() && MoveDamagedFileAside())
        {
            saveIfNeeded();
            CheckSave();
        }
    }

protected:
    void propertyChanged() override
    {
        if (burstDepth > 0)
        {
            sendChangeMessage();
            setNeedsToBeSaved (true);
            return;
        }

        if (! MoveDamagedFileAside())
            return;

        juce::PropertiesFile::propertyChanged(); // saves at once with a delay of 0, else starts the timer
        if (saveDelayMs == 0)
            CheckSave();
    }

private:
    void timerCallback() override
    {
        if (MoveDamagedFileAside())
        {
            saveIfNeeded();
            CheckSave();
        }
    }

    /** False when a damaged file is still in place and could not be moved: then nothing may be written. */
    bool MoveDamagedFileAside()
    {
        if (! damagedFileInPlace)
            return true;

        const auto file = getFile();
        const auto keep = file.getSiblingFile (file.getFileName() + DAMAGED_SUFFIX);
        if (! file.exists() || file.replaceFileIn (keep))
        {
            damagedFileInPlace = false;
            if (keep.existsAsFile())
                chmod (keep.getFullPathName().toRawUTF8(), OWNER_ONLY_FILE);
            juce::Logger::writeToLog ("KXApplicationProperties: damaged settings file kept as " + keep.getFullPathName());
            return true;
        }

        if (! moveFailureLogged)
            juce::Logger::writeToLog ("KXApplicationProperties: could not move the damaged settings file aside, "
                                      "not saving: " + file.getFullPathName());
        moveFailureLogged = true;
        return false;
    }

    /** After a save: makes the file owner-only, or logs the failure (once per run of failures, since a save of
        many keys would otherwise log each of them). */
    void CheckSave()
    {
        const auto& file = getFile();
        if (! needsToBeSaved())
        {
            chmod (file.getFullPathName().toRawUTF8(), OWNER_ONLY_FILE);
            lastSaveFailed = false;
            return;
        }

        if (! lastSaveFailed)
            juce::Logger::writeToLog ("KXApplicationProperties: could not save the settings file "
                                      + file.getFullPathName());
        lastSaveFailed = true;
    }

    bool damagedFileInPlace;
    bool moveFailureLogged = false;
    bool lastSaveFailed = false;
    int burstDepth = 0;
    const int saveDelayMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace

//==============================================================================
KXApplicationProperties::KXApplicationProperties() = default;

KXApplicationProperties::~KXApplicationProperties() = default;

void KXApplicationProperties::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    userSettings.reset();
    options = newOptions;
}

//==============================================================================
KXApplicationProperties::WriteBurst::WriteBurst (KXApplicationProperties& properties)
    : owner (properties)
{
    owner.BeginBurst();
}

KXApplicationProperties::WriteBurst::~WriteBurst()
{
    owner.EndBurst();
}

void KXApplicationProperties::BeginBurst()
{
    if (auto* settings = getUserSettings())
        static_cast<SettingsFile*> (settings)->BeginBurst();
}

void KXApplicationProperties::EndBurst()
{
    if (userSettings != nullptr)
        static_cast<SettingsFile*> (userSettings.get())->EndBurst();
}

juce::File KXApplicationProperties::GetUserSettingsFile() const
{
    if (options.applicationName.isEmpty())
        return {};

    const auto folder = juce::File (GetUserFolder (false, false))
                            .getChildFile (options.folderName.isNotEmpty() ? options.folderName
                                                                           : options.applicationName);
    const auto name = options.filenameSuffix.startsWithChar ('.')
                          ? options.applicationName + options.filenameSuffix
                          : options.applicationName + "." + options.filenameSuffix;
    return folder.getChildFile (name);
}

juce::PropertiesFile* KXApplicationProperties::getUserSettings()
{
    if (userSettings != nullptr)
        return userSettings.get();

    const auto file = GetUserSettingsFile();
    if (file == juce::File())
        return nullptr;

    // The folder is owner-only too: JUCE's temporary sibling is created with the default mode before the rename.
    const auto folder = file.getParentDirectory();
    if (folder.createDirectory().wasOk())
        chmod (folder.getFullPathName().toRawUTF8(), OWNER_ONLY_FOLDER);

    auto userOptions = options;
    userOptions.commonToAllUsers = false;

    const auto state = Classify (file);
    switch (state)
    {
        case FileState::missing:
            juce::Logger::writeToLog ("KXApplicationProperties: no settings file yet, using defaults: "
                                      + file.getFullPathName());
            break;
        case FileState::empty:
            juce::Logger::writeToLog ("KXApplicationProperties: settings file is empty, using defaults: "
                                      + file.getFullPathName());
            break;
        case FileState::damaged:
            juce::Logger::writeToLog ("KXApplicationProperties: settings file is damaged (not XML or wrong root), "
                                      "using defaults: " + file.getFullPathName());
            break;
        case FileState::good:
            break;
    }

    userSettings = std::make_unique<SettingsFile> (file, userOptions, state == FileState::damaged);
    return userSettings.get();
}
