/*
 * Checks the sign-in file that the maker's plug-ins share: what the client writes, what it accepts
 * when reading, and when it leaves a file alone. The tests hand credentials to the client, let it
 * write the user's file and decrypt the marker from it, so that foreign files can be built with a
 * valid marker or with one detail wrong. After a read, the outcome is judged by the client's
 * credentials, compared under its lock, and by the captured log. The last test covers the sweep of
 * leftover temporary files in the same folder.
 */
#include "StoreClientFixture.h"

#include "core/base/UtilityFunctions.h"
#include "online/SharedLoginFile.h"
#include "support/CapturingLogger.h"
#include "support/FolderEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace
{
// These are property names of the stored tree, not values. Being literals, they pin the file
// format: a writer that renamed one would fail the name checks below.
const char* const EMAIL = "7pQmW2e+hsnTkaiRZbyMEWvcNf";
const char* const PASSWORD = "qebTnA93HVSP8Wkr2C5xG4YM1L";
const char* const TOKEN = "mwro815tyq670158p2hzqxvbn";
const char* const MARKER = "tromelgist";

// A file that can't be opened gives an invalid tree instead of an error, so a caller has to test
// isValid() where the difference matters.
juce::ValueTree ReadTree (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
}

/** A file as another plug-in of the maker writes it, optionally with the token, enciphered with `key`. */
void WriteForeignFile (const juce::File& file, const juce::String& key, const juce::String& marker, bool withEmail,
                       const juce::String& token)
{
    juce::ValueTree tree ("shared");
    // Without the e-mail the property is left out altogether, not stored as an empty text.
    if (withEmail)
        tree.setProperty (EMAIL, EncryptTextToBase64String ("grace@example.com", key), nullptr);
    tree.setProperty (PASSWORD, EncryptTextToBase64String ("hopper", key), nullptr);
    if (token.isNotEmpty())
        tree.setProperty (TOKEN, EncryptTextToBase64String (token, key), nullptr);
    tree.setProperty (MARKER, EncryptTextToBase64String (marker, key), nullptr);
    // ASSERT_TRUE returns from this helper only, and the calling test goes on. It also requires
    // the helper to return void.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::FileOutputStream out (file);
    // FileOutputStream opens an existing file at its end. Without going back and truncating, the
    // new tree would follow the old bytes and a reader would still see the old one.
    out.setPosition (0);
    out.truncate();
    tree.writeToStream (out);
}

// Works for files enciphered with this machine's key, which is the case for those the client
// writes here.
juce::String MarkerOf (const juce::File& file)
{
    return DecryptTextFromBase64String (ReadTree (file)[MARKER].toString(), KXPrefs::GetMachineKey());
}
} // namespace

using SharedSignIn = StoreClientFixture;

TEST_F (SharedSignIn, WrittenFileHoldsEmailPasswordAndMarkerOnly)
{
    // The client holds a token here, yet the tree below must have three properties: the token
    // stays out of the file.
    StoreCredentials (store.email, store.password, store.token);
    client->WriteSharedLoginInfo();

    const auto tree = ReadTree (UserSharedFile());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "shared");
    // Fatal on a mismatch, because the next checks reach the properties by index.
    ASSERT_EQ (tree.getNumProperties(), 3);
    EXPECT_EQ (tree.getPropertyName (0).toString(), EMAIL);
    EXPECT_EQ (tree.getPropertyName (1).toString(), PASSWORD);
    EXPECT_EQ (tree.getPropertyName (2).toString(), MARKER);
    const auto key = KXPrefs::GetMachineKey();
    // Two calls must give the same key; otherwise a file written now could not be deciphered at a
    // later read.
    EXPECT_EQ (key, KXPrefs::GetMachineKey());
    EXPECT_EQ (DecryptTextFromBase64String (tree[EMAIL].toString(), key), store.email);
    EXPECT_EQ (DecryptTextFromBase64String (tree[PASSWORD].toString(), key), store.password);
    EXPECT_FALSE (UserSharedFile().loadFileAsString().contains (store.password));

    // Reading it back restores the credentials and keeps the token the client holds.
    StoreCredentials ({}, {}, "held-token");
    auto& log = CaptureLog();
    client->ReadSharedLoginInfo();
    EXPECT_GE (log.IndexOf ("Successfully read shared login info"), 0);
    const juce::ScopedLock sl (client->mLock);
    EXPECT_EQ (client->mWebVars.username, store.email);
    EXPECT_EQ (client->mWebVars.password, store.password);
    EXPECT_EQ (client->mWebVars.accessToken, "held-token");
}

TEST_F (SharedSignIn, FileOfAnotherPluginGivesItsTokenToo)
{
    const auto key = KXPrefs::GetMachineKey();
    // The marker is the family's: take it from a file this program wrote.
    StoreCredentials ("x@example.com", "pw", {});
    client->WriteSharedLoginInfo();
    const auto marker = MarkerOf (UserSharedFile());
    // Stops the test if the marker did not come out as expected, since a foreign file built on a
    // wrong marker would say nothing about the token.
    ASSERT_EQ (marker.length(), 24);

    WriteForeignFile (UserSharedFile(), key, marker, true, "their-token");
    client->ReadSharedLoginInfo();
    const juce::ScopedLock sl (client->mLock);
    EXPECT_EQ (client->mWebVars.username, "grace@example.com");
    EXPECT_EQ (client->mWebVars.password, "hopper");
    EXPECT_EQ (client->mWebVars.accessToken, "their-token");
}

TEST_F (SharedSignIn, ForeignDamagedOrIncompleteFilesChangeNothing)
{
    StoreCredentials ("x@example.com", "pw", {});
    client->WriteSharedLoginInfo();
    const auto marker = MarkerOf (UserSharedFile());

    // Each row puts one kind of unusable file in place. The lambdas hold the marker by reference,
    // which is fine as they run within this test.
    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        // Tells whether the read must log the invalid message once. That holds for the two rows
        // whose tree is complete but whose marker does not match; the other rows fail without it.
        bool foofoo;
    } cases[] = {
        { "another computer's key", [&] (const juce::File& f) { WriteForeignFile (f, "other machine", marker, true, {}); }, true },
        { "another marker", [&] (const juce::File& f) { WriteForeignFile (f, KXPrefs::GetMachineKey(), "not ours", true, {}); }, true },
        { "no e-mail", [&] (const juce::File& f) { WriteForeignFile (f, KXPrefs::GetMachineKey(), marker, false, {}); }, false },
        { "not a tree", [] (const juce::File& f) { f.replaceWithText ("\x01\x02garbage"); }, false },
        { "missing", [] (const juce::File& f) { f.deleteFile(); }, false },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        row.write (UserSharedFile());
        // Set anew in each round, so a row that wrongly changed the credentials can't affect the
        // next one.
        StoreCredentials ("keep@example.com", "keep", "keep-token");
        // Taken per row: the second row again expects a count of 1, so the first row's message
        // must not be included.
        auto& log = CaptureLog();
        client->ReadSharedLoginInfo();
        EXPECT_EQ (log.Count ("Invalid foofoo! Uhoh"), row.foofoo ? 1 : 0);
        EXPECT_EQ (log.IndexOf ("Successfully read shared login info"), -1);
        const juce::ScopedLock sl (client->mLock);
        EXPECT_EQ (client->mWebVars.username, "keep@example.com");
        EXPECT_EQ (client->mWebVars.password, "keep");
        EXPECT_EQ (client->mWebVars.accessToken, "keep-token");
    }
}

TEST_F (SharedSignIn, MachineLevelCopyWinsAndIsNeverWrittenOrDeleted)
{
    auto* prefs = KXPrefs::get();
    StoreCredentials ("user@example.com", "user-pw", {});
    client->WriteSharedLoginInfo();
    const auto marker = MarkerOf (UserSharedFile());
    const auto userCopy = UserSharedFile().loadFileAsString();

    // A folder named like the file does not count.
    ASSERT_TRUE (MachineSharedFile().createDirectory());
    EXPECT_FALSE (prefs->ShouldUseCommonMachineLevelArea());
    // The folder has to go before a file can be written under the same path.
    ASSERT_TRUE (MachineSharedFile().deleteRecursively());

    WriteForeignFile (MachineSharedFile(), KXPrefs::GetMachineKey(), marker, true, {});
    EXPECT_TRUE (prefs->ShouldUseCommonMachineLevelArea());
    auto& log = CaptureLog();
    client->ReadSharedLoginInfo();
    EXPECT_GE (log.IndexOfPrefix ("Found shared login info at a common machine level at :"), 0);
    {
        const juce::ScopedLock sl (client->mLock);
        EXPECT_EQ (client->mWebVars.username, "grace@example.com");
    }

    StoreCredentials ("new@example.com", "new-pw", {});
    client->WriteSharedLoginInfo();
    EXPECT_GE (log.IndexOfPrefix ("Skipping writing shared login info as a  common machine level one was found at :"), 0);
    // The credentials changed before the write, so equal text shows that the user's file was
    // skipped as well, not merely rewritten.
    EXPECT_EQ (UserSharedFile().loadFileAsString(), userCopy);

    // Clearing deletes the user's copy even while a machine-level file exists, and leaves that one
    // in place.
    client->ClearSharedLoginInfo();
    EXPECT_FALSE (UserSharedFile().exists());
    EXPECT_TRUE (MachineSharedFile().existsAsFile());
}

TEST_F (SharedSignIn, EmptyPasswordLeavesTheFileUntouched)
{
    StoreCredentials ("user@example.com", "user-pw", {});
    client->WriteSharedLoginInfo();
    const auto before = UserSharedFile().loadFileAsString();

    // A different e-mail is used so that any write would show in the file's text.
    StoreCredentials ("other@example.com", {}, {});
    client->WriteSharedLoginInfo();
    EXPECT_EQ (UserSharedFile().loadFileAsString(), before);
}

TEST_F (SharedSignIn, TheStartsSweepTakesOnlyTheOldWritersOwnTemporaryFiles)
{
    const auto folder = UserSharedFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const auto elsewhere = home.getChildFile ("elsewhere.data");
    ASSERT_TRUE (elsewhere.replaceWithText ("the user's"));
    ASSERT_TRUE (MakeOld (elsewhere));

    // Every entry is an hour old, so only its name and kind decide. The folder is shared with the maker's other
    // plug-ins and with the user.
    const std::vector<SweptEntry> entries {
        { ".init_temp1f2e3d4c.data", EntryKind::file, true },
        { ".init_temp7.data", EntryKind::file, true },
        { "init_temp1f2e3d4c.data", EntryKind::file, false },   // the old writer's file was hidden
        { ".init_template.data", EntryKind::file, false },
        { ".init_temp backup.data", EntryKind::file, false },
        { ".init_temp.data", EntryKind::file, false },
        { ".init_temp1F2E.data", EntryKind::file, false },      // the writer's digits are lower-case
        { ".init_temp1f2e.data.bak", EntryKind::file, false },
        { ".other_temp1f2e.data", EntryKind::file, false },
        { ".init_temp5e6f.data", EntryKind::fifo, false },
        { ".init_temp9abc.data", EntryKind::link, false },
    };
    // The last value of a row says whether the sweep must take the entry. A name qualifies as
    // ".init_temp", at least one lower-case hex digit, then ".data": "7" is enough, while "late"
    // in ".init_template.data" has letters that are not hex digits. The entry must also be a plain
    // file, so the fifo and the link stay despite fitting names.
    ASSERT_TRUE (MakeOldEntries (folder, entries, elsewhere));

    auto& log = CaptureLog();
    KXInternet::ClearLeftoversOfSharedLoginSaves();

    ExpectSwept (folder, entries, log, "Removed the leftover of an interrupted save: ");
    EXPECT_EQ (elsewhere.loadFileAsString(), "the user's");

    // A link in the folder's place: what it leads to is not swept.
    const auto linkedFolder = home.getChildFile ("linked shared");
    ASSERT_TRUE (folder.moveFileTo (linkedFolder));
    // createSymbolicLink is called on the target and takes the link's path. So linkedFolder is the
    // real folder, and the usual path now leads to it.
    ASSERT_TRUE (linkedFolder.createSymbolicLink (folder, true));
    // The same name was swept from the real folder above, so here only the link can be the reason
    // that the file stays.
    const auto stale = linkedFolder.getChildFile (".init_temp1f2e3d4c.data");
    ASSERT_TRUE (stale.replaceWithText ("partial"));
    ASSERT_TRUE (MakeOld (stale));
    KXInternet::ClearLeftoversOfSharedLoginSaves();
    EXPECT_TRUE (stale.existsAsFile());
}
