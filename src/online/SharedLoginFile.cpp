#include "online/SharedLoginFile.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/base/UtilityFunctions.h"

#include <juce_data_structures/juce_data_structures.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr int WRITE_BUFFER_BYTES = 16384;
} // namespace

bool SharedLoginFile::Write (const juce::File& file, const juce::String& username, const juce::String& password,
                             const juce::String& key)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
    {
        juce::Logger::writeToLog ("SharedLoginFile::Write -> cannot create " + file.getParentDirectory().getFullPathName());
        return false;
    }

    juce::ValueTree tree (TREE_TYPE);
    tree.setProperty (EMAIL_PROPERTY, EncryptTextToBase64String (username, key), nullptr);
    tree.setProperty (PASSWORD_PROPERTY, EncryptTextToBase64String (password, key), nullptr);
    tree.setProperty (MARKER_PROPERTY, EncryptTextToBase64String (MARKER_TEXT, key), nullptr);

    // The temporary sibling is created owner-only before anything is written to it; the rename keeps its mode.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    const int fd = open (temp.getFile().getFullPathName().toRawUTF8(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, OWNER_ONLY_FILE);
    if (fd < 0)
    {
        juce::Logger::writeToLog ("SharedLoginFile::Write -> cannot create " + temp.getFile().getFullPathName());
        return false;
    }
    close (fd);

    bool written = false;
    {
        juce::FileOutputStream out (temp.getFile(), WRITE_BUFFER_BYTES);
        if (out.openedOk())
        {
            tree.writeToStream (out);
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    if (! written || ! temp.overwriteTargetFileWithTemporary())
    {
        juce::Logger::writeToLog ("SharedLoginFile::Write -> cannot write " + file.getFullPathName());
        return false;
    }
    return true;
}

SharedLoginFile::ReadResult SharedLoginFile::Read (const juce::File& file, const juce::String& key, Contents& out)
{
    juce::ValueTree tree;
    juce::String error;
    if (! file.existsAsFile() || ! BoundedValueTreeReader::ReadFile (file, tree, error, MAX_FILE_BYTES)
        || ! tree.isValid())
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
