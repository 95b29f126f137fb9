#include "online/SharedLoginFile.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/base/FileLayer.h"
#include "core/base/OutsideText.h"
#include "core/base/OwnFileRemoval.h"
#include "core/base/TemporarySibling.h"
#include "core/base/UtilityFunctions.h"

#include <juce_data_structures/juce_data_structures.h>

#include <sys/stat.h>

namespace
{
const char* const TREE_TYPE = "shared";
const char* const EMAIL_PROPERTY = "7pQmW2e+hsnTkaiRZbyMEWvcNf";
const char* const PASSWORD_PROPERTY = "qebTnA93HVSP8Wkr2C5xG4YM1L";
const char* const TOKEN_PROPERTY = "mwro815tyq670158p2hzqxvbn";
const char* const MARKER_PROPERTY = "tromelgist";
// The same for every writer and reader of the family: it tells a file deciphered with the right key from any other.
const char* const MARKER_TEXT = "Qf7Lm2Rx9Tb4Wc8Hn3Jk6Ps1";

constexpr mode_t OWNER_ONLY_FILE = S_IRUSR | S_IWUSR;
} // namespace

bool SharedLoginFile::Write (const juce::File& file, const juce::String& username, const juce::String& password,
                             const juce::String& key, FileLayer::WriteResult* result)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
    {
        if (result != nullptr)
            *result = { FileLayer::WriteOutcome::failed, "cannot create the folder", 0 };
        juce::Logger::writeToLog ("SharedLoginFile::Write -> cannot create " + OutsideText::NameForLog (file.getParentDirectory()));
        return false;
    }

    juce::ValueTree tree (TREE_TYPE);
    tree.setProperty (EMAIL_PROPERTY, EncryptTextToBase64String (username, key), nullptr);
    tree.setProperty (PASSWORD_PROPERTY, EncryptTextToBase64String (password, key), nullptr);
    tree.setProperty (MARKER_PROPERTY, EncryptTextToBase64String (MARKER_TEXT, key), nullptr);

    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    // A file no read of this process looked at yet is read first, so that a damaged one is moved aside rather
    // than written over.
    FileLayer::ReadState state;
    juce::String cause;
    if (! FileLayer::LastRead (file, state, cause))
    {
        Contents ignored;
        Read (file, key, ignored);
    }
    // The file holds the account's password: owner-only, whatever mode an older copy (another writer's) had. The
    // sibling is the kind a start clears when a save was killed before its rename.
    FileLayer::WriteOptions options;
    options.newFileMode = OWNER_ONLY_FILE;
    options.keepTargetMode = false;
    const auto written = FileLayer::Write (file, bytes.getData(), bytes.getDataSize(), options);
    if (result != nullptr)
        *result = written;
    if (! written.Saved())
    {
        juce::Logger::writeToLog ("SharedLoginFile::Write -> cannot write " + OutsideText::NameForLog (file) + ": "
                                  + written.cause);
        return false;
    }
    return true;
}

void SharedLoginFile::ClearLeftovers (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    // The folder is shared with the maker's other plug-ins: only this file's own siblings are ours.
    TemporarySibling::ClearLeftovers (folder, file.getFileName());

    // Earlier versions wrote through JUCE's hidden temporary file (".name_temp<hex>.ext"), which nothing clears. A
    // young one may still be an earlier version's save under way in another process.
    constexpr juce::int64 STALE_AFTER_MS = 60 * 1000;
    OwnFileRemoval::ClearStaleJuceTemporaries (file, true, STALE_AFTER_MS);
}

SharedLoginFile::ReadResult SharedLoginFile::Read (const juce::File& file, const juce::String& key, Contents& out)
{
    // Through the file layer, so that a file this process cannot read is never written over by the next sign-in,
    // and a damaged one is moved aside by it.
    juce::ValueTree tree;
    if (! FileLayer::ReadTree (file, MAX_FILE_BYTES, tree, BoundedValueTreeReader::MAX_NODES).IsRead())
        return ReadResult::unreadable;

    if (! tree.hasProperty (EMAIL_PROPERTY))
        return ReadResult::noEmail;

    if (DecryptTextFromBase64String (tree[MARKER_PROPERTY].toString(), key) != MARKER_TEXT)
        return ReadResult::badMarker;

    out.username = DecryptTextFromBase64String (tree[EMAIL_PROPERTY].toString(), key);
    out.password = DecryptTextFromBase64String (tree[PASSWORD_PROPERTY].toString(), key);
    out.hasAccessToken = tree.hasProperty (TOKEN_PROPERTY);
    if (out.hasAccessToken)
        out.accessToken = DecryptTextFromBase64String (tree[TOKEN_PROPERTY].toString(), key);
    return ReadResult::ok;
}
