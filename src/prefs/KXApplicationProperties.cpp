#include "prefs/KXApplicationProperties.h"

#include "core/base/FileLayer.h"
#include "core/base/OwnFileRemoval.h"
#include "core/base/TemporarySibling.h"
#include "core/base/UtilityFunctions.h"
#include "prefs/SettingsXmlCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
const char* const ROOT_TAG = "PROPERTIES"; // root element of JUCE's XML properties form

constexpr mode_t OWNER_ONLY_FILE = S_IRUSR | S_IWUSR;
constexpr mode_t OWNER_ONLY_FOLDER = S_IRWXU;

enum class FileState
{
    missing,
    empty,
    unreadable,
    damaged,
    good
};

FileState Classify (const juce::File& file, juce::String& problem, juce::MemoryBlock& bytes)
{
    // Only a regular file is read, and only the XML form is ours: JUCE's binary form or any other root counts as
    // damaged. The bytes are checked before any JUCE parser sees them (a link to a device would read without end).
    auto read = FileLayer::Read (file, (juce::int64) SettingsXmlCheck::MAX_FILE_BYTES);
    problem = read.cause;
    if (read.state == FileLayer::ReadState::absent)
        return FileState::missing;
    if (read.state == FileLayer::ReadState::unreadable)
        return FileState::unreadable;
    if (read.state == FileLayer::ReadState::damaged)
        return FileState::damaged;
    bytes.swapWith (read.bytes);
    if (bytes.isEmpty())
        return FileState::empty;
    if (SettingsXmlCheck::IsSafe (bytes.getData(), bytes.getSize(), ROOT_TAG, problem))
        return FileState::good;
    // The file layer moves it aside before the first save over it.
    FileLayer::NoteDamaged (file, problem);
    return FileState::damaged;
}

/** The values of checked bytes of the XML form, as JUCE's own reader of that form takes them: a VALUE element's
    "val", or its first child element as one line of XML. */
void LoadValues (const juce::MemoryBlock& bytes, juce::StringPairArray& values)
{
    const auto doc = juce::parseXMLIfTagMatches (
        juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()), ROOT_TAG);
    if (doc == nullptr)
        return;
    for (auto* element : doc->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = element->getStringAttribute ("name");
        if (name.isEmpty())
            continue;
        values.set (name, element->getFirstChildElement() != nullptr
                              ? element->getFirstChildElement()->toString (
                                  juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : element->getStringAttribute ("val"));
    }
}

/** Sets an owner-only mode on the file or folder itself: a symbolic link in its place is left alone, so the
    mode never lands on whatever the link points to. */
void SetOwnerOnly (const juce::File& file, bool isFolder)
{
    const int fd = open (file.getFullPathName().toRawUTF8(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (isFolder ? O_DIRECTORY : 0));
    if (fd < 0)
        return;
    // A mode already in place is left alone: every start opens the settings, and a start that changes nothing
    // touches nothing.
    const mode_t wanted = isFolder ? OWNER_ONLY_FOLDER : OWNER_ONLY_FILE;
    struct stat status {};
    if (fstat (fd, &status) != 0 || (status.st_mode & 07777) != wanted)
        fchmod (fd, wanted);
    close (fd);
}

/** Removes temporary siblings that a save killed before its rename left behind (see OwnFileRemoval). Young ones may
    belong to a save of another process still under way. */
void RemoveStaleTemporaryFiles (const juce::File& file)
{
    constexpr juce::int64 STALE_AFTER_MS = 60 * 1000;
    OwnFileRemoval::ClearStaleJuceTemporaries (file, false, STALE_AFTER_MS);
}

/** A properties file that keeps itself owner-only, logs a failed save and never writes over a file it could not
    read: its file goes through the file layer, which refuses to write over one it could not read and moves a
    damaged one aside before the first save over it. JUCE's own reader and writer never see the file: it is read
    and checked by the layer first, its values are loaded from those bytes, and every save is written whole by the
    layer (temporary sibling, then rename). */
class SettingsFile : public juce::PropertiesFile
{
public:
    /** `bytes` are the file's checked contents (empty for a file that is missing, empty, unreadable or damaged). */
    SettingsFile (const juce::File& file, const Options& options, const juce::MemoryBlock& bytes, bool fileIsDamaged)
        : juce::PropertiesFile (juce::File(), options),
          settingsFile (file),
          damagedAtOpen (fileIsDamaged),
          saveDelayMs (options.millisecondsBeforeSaving)
    {
        if (! bytes.isEmpty())
        {
            const juce::ScopedLock sl (getLock());
            LoadValues (bytes, getAllProperties());
        }
    }

    ~SettingsFile() override
    {
        // Do the base destructor's pending save here, so that it is secured and logged like any other.
        if (needsToBeSaved())
        {
            SaveIfNeeded();
            CheckSave();
        }
        setNeedsToBeSaved (false);
    }

    /** Holds changes in memory until the outermost burst ends, then writes them in one save. */
    void BeginBurst() { ++burstDepth; }

    void EndBurst()
    {
        if (burstDepth > 0 && --burstDepth == 0 && needsToBeSaved())
        {
            SaveIfNeeded();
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

        if (saveDelayMs != 0)
        {
            // JUCE's own starts the timer (a positive delay), whose callback saves through SaveWhole below.
            juce::PropertiesFile::propertyChanged();
            return;
        }
        sendChangeMessage();
        setNeedsToBeSaved (true);
        SaveIfNeeded();
        CheckSave();
    }

private:
    void timerCallback() override
    {
        SaveIfNeeded();
        CheckSave();
    }

    void SaveIfNeeded()
    {
        if (needsToBeSaved())
            SaveWhole();
    }

    /** JUCE's XML save, written through an owner-only temporary sibling that a killed save leaves for the next
        start to clear (JUCE's own sibling has the default mode and a name nothing clears). */
    bool SaveWhole()
    {
        // JUCE's timer is out of reach here: after a delayed save it fires on with nothing to save.
        const juce::ScopedLock sl (getLock());
        // The base was given no file: the file layer refuses to write over one that could not be read.
        const auto file = settingsFile;
        if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        {
            lastSave = { FileLayer::WriteOutcome::failed, "no place for the file", 0 };
            return false;
        }

        juce::XmlElement doc (ROOT_TAG);
        const auto& values = getAllProperties();
        for (int i = 0; i < values.size(); ++i)
        {
            auto* element = doc.createNewChildElement ("VALUE");
            element->setAttribute ("name", values.getAllKeys()[i]);
            // A value that reads as XML is kept as a child element, as JUCE keeps it.
            if (auto child = juce::parseXML (values.getAllValues()[i]))
                element->addChildElement (child.release());
            else
                element->setAttribute ("val", values.getAllValues()[i]);
        }

        const auto text = doc.toString();
        FileLayer::WriteOptions writeOptions;
        writeOptions.newFileMode = OWNER_ONLY_FILE;
        lastSave = FileLayer::Write (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), writeOptions);
        if (! lastSave.Saved())
        {
            lastSaveError = lastSave.cause;
            return false;
        }
        setNeedsToBeSaved (false);
        return true;
    }

    /** After a save: makes the file owner-only, or logs the failure (once per run of failures, since a save of
        many keys would otherwise log each of them). */
    void CheckSave()
    {
        const auto& file = settingsFile;
        if (! needsToBeSaved())
        {
            SetOwnerOnly (file, false);
            if (const auto kept = file.getSiblingFile (file.getFileName() + FileLayer::DAMAGED_SUFFIX);
                std::exchange (damagedAtOpen, false) && kept.exists())
            {
                // The layer moved it aside: it may hold the access token, so it is kept owner-only as well.
                SetOwnerOnly (kept, false);
                juce::Logger::writeToLog ("KXApplicationProperties: damaged settings file kept as "
                                          + kept.getFullPathName());
            }
            RemoveStaleTemporaryFiles (file);
            lastSaveFailed = false;
            return;
        }

        if (! lastSaveFailed)
            juce::Logger::writeToLog ("KXApplicationProperties: could not save the settings file "
                                      + file.getFullPathName()
                                      + (lastSaveError.isNotEmpty() ? " (" + lastSaveError + ")" : juce::String()));
        lastSaveFailed = true;
        if (! lastSave.Saved())
            FileLayer::TellMusician (juce::translate ("Your settings"), file, lastSave);
    }

    const juce::File settingsFile;
    bool damagedAtOpen;
    bool lastSaveFailed = false;
    juce::String lastSaveError;
    FileLayer::WriteResult lastSave { FileLayer::WriteOutcome::written, {}, 0 };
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
        SetOwnerOnly (folder, true);

    auto userOptions = options;
    userOptions.commonToAllUsers = false;

    // Saves killed before their rename left these; a young one of JUCE's form may be another process's save.
    TemporarySibling::ClearLeftovers (folder, "*");
    RemoveStaleTemporaryFiles (file);

    juce::String problem;
    juce::MemoryBlock bytes;
    const auto state = Classify (file, problem, bytes);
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
        case FileState::unreadable:
            juce::Logger::writeToLog ("KXApplicationProperties: cannot read the settings file (" + problem
                                      + "), using defaults and keeping it as it is: " + file.getFullPathName());
            break;
        case FileState::damaged:
            juce::Logger::writeToLog ("KXApplicationProperties: settings file is damaged (" + problem
                                      + "), using defaults: " + file.getFullPathName());
            break;
        case FileState::good:
            break;
    }

    userSettings = std::make_unique<SettingsFile> (file, userOptions,
                                                   state == FileState::good ? bytes : juce::MemoryBlock(),
                                                   state == FileState::damaged);
    return userSettings.get();
}
