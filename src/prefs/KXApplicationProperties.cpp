#include "prefs/KXApplicationProperties.h"

#include "core/base/FileLayer.h"
#include "core/base/OwnFileRemoval.h"
#include "core/base/TemporarySibling.h"
#include "core/base/UtilityFunctions.h"
#include "prefs/SettingsXmlCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const ROOT_TAG = "PROPERTIES"; // root element of JUCE's XML properties form
const char* const DAMAGED_SUFFIX = ".damaged";
const char* const HELD_SUFFIX = ".unread"; // where a damaged file waits while JUCE's properties file is built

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

FileState Classify (const juce::File& file, juce::String& problem)
{
    // Only a regular file is read, and only the XML form is ours: JUCE's binary form or any other root counts as
    // damaged. The bytes are checked before any JUCE parser sees them (a link to a device would read without end).
    const auto read = FileLayer::Read (file, (juce::int64) SettingsXmlCheck::MAX_FILE_BYTES);
    problem = read.cause;
    if (read.state == FileLayer::ReadState::absent)
        return FileState::missing;
    if (read.state == FileLayer::ReadState::unreadable)
        return FileState::unreadable;
    if (read.state == FileLayer::ReadState::damaged)
        return FileState::damaged;
    const auto& bytes = read.bytes;
    if (bytes.isEmpty())
        return FileState::empty;
    return SettingsXmlCheck::IsSafe (bytes.getData(), bytes.getSize(), ROOT_TAG, problem) ? FileState::good
                                                                                          : FileState::damaged;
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
    read: such a file is moved aside before the first save. JUCE writes the XML through a temporary sibling that is
    renamed over the file, so a save either replaces the whole file or leaves the old one. */
class SettingsFile : public juce::PropertiesFile
{
public:
    /** `fileIsReadable` is false for a damaged file that could not be moved out of the reader's way: then the
        base gets no file at all (nothing can be saved over it anyway, as it cannot be moved aside). */
    SettingsFile (const juce::File& file, const Options& options, bool fileIsDamaged, bool fileIsReadable)
        : juce::PropertiesFile (fileIsReadable ? file : juce::File(), options),
          settingsFile (file),
          damagedFileInPlace (fileIsDamaged),
          saveDelayMs (options.millisecondsBeforeSaving)
    {
    }

    ~SettingsFile() override
    {
        // Do the base destructor's pending save here, so that it is secured and logged like any other.
        if (needsToBeSaved() && MoveDamagedFileAside())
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
        if (burstDepth > 0 && --burstDepth == 0 && needsToBeSaved() && MoveDamagedFileAside())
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

        if (! MoveDamagedFileAside())
            return;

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
        if (MoveDamagedFileAside())
        {
            SaveIfNeeded();
            CheckSave();
        }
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
        // The settings file itself, also when the base was given none (one that could not be read): the file
        // layer refuses to write over it.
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

    /** False when a damaged file is still in place and could not be moved: then nothing may be written. */
    bool MoveDamagedFileAside()
    {
        if (! damagedFileInPlace)
            return true;

        const auto& file = settingsFile;
        const auto keep = file.getSiblingFile (file.getFileName() + DAMAGED_SUFFIX);
        if (! file.exists() || file.replaceFileIn (keep))
        {
            damagedFileInPlace = false;
            SetOwnerOnly (keep, false);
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
        const auto& file = settingsFile;
        if (! needsToBeSaved())
        {
            SetOwnerOnly (file, false);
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
    bool damagedFileInPlace;
    bool moveFailureLogged = false;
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

    // A save killed between moving a damaged file out of JUCE's reach and moving it back left it here.
    const auto held = file.getSiblingFile (file.getFileName() + HELD_SUFFIX);
    if (! file.exists() && held.existsAsFile())
        held.moveFileTo (file);

    juce::String problem;
    const auto state = Classify (file, problem);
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

    // JUCE's properties file reads its file as it is built: a damaged one is out of the way meanwhile, so that
    // no JUCE parser sees it. It goes back at once and stays in place until the first save moves it aside.
    const bool damaged = state == FileState::damaged;
    const bool isHeld = damaged && file.moveFileTo (held);
    // An unreadable file is given to no JUCE reader or writer at all; the file layer refuses saves over it.
    userSettings = std::make_unique<SettingsFile> (file, userOptions, damaged,
                                                   state != FileState::unreadable && (! damaged || isHeld));
    if (isHeld && ! held.moveFileTo (file))
        juce::Logger::writeToLog ("KXApplicationProperties: could not move the damaged settings file back from "
                                  + held.getFullPathName());
    return userSettings.get();
}
