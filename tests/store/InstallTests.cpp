/*
 * Runs the catalog's install path against real files in a test home and checks what ends up on
 * disk, in the catalog entry, in the log and in the announced messages. A test registers an entry
 * with Product, writes its bytes with Downloaded to the path the catalog names, then calls
 * Install, which hands both to SaveProductFromDownloadFile. Held reads the entry back afterwards,
 * because the item returned by Product is a copy from before the install. Table-driven tests reuse
 * one catalog for their cases, so each pass through the loop has to put the files and log back to
 * a known state first. Other tests cover partial file names, cache resets and a waiting module
 * update.
 */
#include "PackageFixture.h"

#include "core/base/MessageConstants.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"
#include "support/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
/** Keeps what the catalog announces (message thread). */
struct Announcements : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
} // namespace

/** A catalog with its folders made, finished downloads written as partial files, and real signed packages. */
class ProductInstall : public PackageFixture
{
protected:
    static constexpr const char* MODULE_ID = "7426";

    // The prefs get the product folder name and the module id before the Catalog is constructed,
    // so both are already in place when its constructor and PrepareFolders run.
    void SetUp() override
    {
        PackageFixture::SetUp();
        KXPrefs::AddInstance();
        auto* prefs = KXPrefs::get();
        prefs->mProductFolderName = "Plinkett 72Q";
        prefs->mModuleProductID = MODULE_ID;
        catalog = std::make_unique<Catalog>();
        catalog->PrepareFolders();
        catalog->addActionListener (&announced);
    }

    // Undoes SetUp in reverse. The listener is removed by hand because `announced` is declared
    // after `catalog` and would be destroyed before it, leaving the catalog with a dangling
    // listener. The catalog goes before the prefs are released.
    void TearDown() override
    {
        catalog->removeActionListener (&announced);
        catalog.reset();
        ReleaseStoreClientAndPrefs();
        PackageFixture::TearDown();
    }

    // `revision` is the installed revision and `build` the one on offer: after an accepted install
    // the tests expect the entry's revision to equal `build`, so Product (id, type, 0, 4) should
    // end at revision 4.
    TCatItem Product (const juce::String& id, const juce::String& type, int revision = 0, int build = 3)
    {
        TCatItem item;
        item.productID = id;
        item.name = "Product " + id;
        item.productType = type;
        item.revisionNumber = revision;
        item.compatibleBuild = build;
        catalog->UpdateItem (item, false);
        return item;
    }

    // The lookup's result is not checked, so ask only for ids registered through Product.
    TCatItem Held (const juce::String& id)
    {
        TCatItem item;
        catalog->GetItemByID (id, item);
        return item;
    }

    /** Writes `bytes` as the finished download of `item`. */
    juce::File Downloaded (const TCatItem& item, const juce::MemoryBlock& bytes)
    {
        // The catalog itself supplies the path, so the bytes lie exactly where the install will
        // look for them.
        const juce::File partial (catalog->GetProductUnfinishedDownloadFile (item, true));
        EXPECT_TRUE (partial.replaceWithData (bytes.getData(), bytes.getSize()));
        return partial;
    }

    // Returns what the catalog returned, with `announced.messages` holding just what this one
    // install announced. The default `expected` of -1 stands for no size given by the server.
    bool Install (const TCatItem& item, bool zipped = false, const juce::String& fileName = {}, juce::int64 expected = -1)
    {
        // Several installs can run in one test, so messages from an earlier one must not be
        // counted again.
        announced.messages.clear();
        const bool installed = catalog->SaveProductFromDownloadFile (item, zipped, fileName, expected);
        // Action messages are delivered later through the message queue, in the order they were
        // sent. Once the sentinel has arrived, everything the install announced before it has
        // arrived too, so even "announced nothing" can be checked without a fixed wait.
        catalog->sendActionMessage ("sentinel");
        EXPECT_TRUE (PumpMessagesUntil ([this] { return announced.messages.contains ("sentinel"); }));
        // Tests compare the whole list, so the helper's own message must not stay in it.
        announced.messages.removeString ("sentinel");
        return installed;
    }

    // Tampered searches a finished package for this text, so it has to appear there unchanged and
    // in one piece.
    static constexpr const char* CODE = "module code block";

    // Writes a signed package to disk and returns its bytes. The build number is part of the file
    // name, so packages for different builds do not overwrite each other.
    juce::MemoryBlock SignedPackage (int buildNum = 7)
    {
        return FileBytes (WriteSigned ("signed" + juce::String (buildNum), Text (CODE), Bytes (SmallRezTree()),
                                       CODE_LOADER_BYTES, buildNum)
                              .getFullPathName()
                              .toRawUTF8());
    }

    /** `package` with one bit of its code block flipped. */
    static juce::MemoryBlock Tampered (const juce::MemoryBlock& package)
    {
        // Works on a copy, so the caller can go on using the intact package.
        auto bytes = package;
        auto* begin = static_cast<char*> (bytes.getData());
        const std::string code (CODE);
        auto* found = std::search (begin, begin + bytes.getSize(), code.begin(), code.end());
        // ASSERT_NE cannot be used in a function that returns a value, so a failed search does not
        // stop here and the `if` below must keep the write inside the block.
        EXPECT_NE (found, begin + bytes.getSize());
        // Index 3 of "module code block" is 'u' (0x75), which becomes 't' (0x74). The length stays
        // the same, so only the content can give the change away.
        if (found != begin + bytes.getSize())
            found[3] ^= 0x01;
        return bytes;
    }

    // The byte count leaves out the terminating zero, so an empty string gives an empty block.
    static juce::MemoryBlock Text (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    /** Every file below the home that is not one of `inside`'s, as paths relative to the home. */
    juce::StringArray FilesOutside (const juce::File& inside) const
    {
        juce::StringArray paths;
        // Looks for files only, so a stray empty folder is not reported. Catalog.db is skipped by
        // name, wherever it lies.
        for (const auto& file : home.findChildFiles (juce::File::findFiles, true))
            if (! file.isAChildOf (inside) && file.getFileName() != "Catalog.db")
                paths.add (file.getRelativePathFrom (home));
        return paths;
    }

    std::unique_ptr<Catalog> catalog;
    Announcements announced;
};

// Each case is one download offered to the module's entry. An accepted one must land either in the
// working file or in the update file, and a refused one must leave the working file, the revision
// and the download as they were.
TEST_F (ProductInstall, OnlyAWholeSignedModulePackageReplacesTheModule)
{
    const auto good = SignedPackage (7);
    const auto tampered = Tampered (good);
    // Keeps only the first half of the package's bytes.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock twoEntries, oneEntry, escaping;
    twoEntries = ZipWriter().Add ("plugindatafile", good).Add ("readme.txt", "x").Bytes();
    oneEntry = ZipWriter().Add ("plugindatafile", good).Bytes();
    escaping = ZipWriter().Add ("../../escaped", good).Bytes();

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool zipped;
        int heldRevision;     // the catalog's installed revision of the module
        bool workingFile;     // a module data file is in place
        juce::int64 expected; // the size the server announced; -1: the download's own
        const char* message;  // empty: refused
        const char* logLine;
    };
    // The held revision decides where a good package goes. With 0 it becomes the working file,
    // even if one is already there; with 2 it is written to the update file and the working file
    // stays. An empty `logLine` means the log is not checked for that case.
    const Case cases[] = {
        { "first install", good, false, 0, false, -1, CATALOG_PLUGIN_DOWNLOADED, "" },
        { "revision 0 replaces the file in place", good, false, 0, true, -1, CATALOG_PLUGIN_DOWNLOADED, "" },
        { "an update waits beside the module", good, false, 2, true, -1, CATALOG_PLUGIN_UPDATED, "" },
        { "zipped, one entry", oneEntry, true, 0, true, -1, CATALOG_PLUGIN_DOWNLOADED, "" },
        { "tampered", tampered, false, 0, true, -1, "", "Catalog::SaveProductFromDownloadFile: refusing module package for \"Product 7426\": damaged or not signed by its maker" },
        { "tampered update", tampered, false, 2, true, -1, "", "Catalog::SaveProductFromDownloadFile: refusing module package for \"Product 7426\": damaged or not signed by its maker" },
        { "truncated", truncated, false, 0, true, -1, "", "Catalog::SaveProductFromDownloadFile: refusing module package for \"Product 7426\": damaged or not signed by its maker" },
        { "shorter than the server said", good, false, 0, true, (juce::int64) good.getSize() + 1, "", "" },
        { "zipped, two entries", twoEntries, true, 0, true, -1, "", "Bad zip file for product \"Product 7426\"" },
        { "zipped, entry outside", escaping, true, 0, true, -1, "", "" },
    };

    const juce::File update (catalog->GetPluginUpdateFile());
    const juce::File working (catalog->GetPluginFilePath());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log.Clear();
        // Both files may be left from the case before, and an old update file would make a wrong
        // result look right.
        working.deleteFile();
        update.deleteFile();
        ASSERT_TRUE (! c.workingFile || working.replaceWithText ("the working module"));
        // Offers build 9 while the package was signed with build number 7, so the revision check
        // below shows that the entry takes its number from the catalog item and not from the
        // package.
        const auto item = Product (MODULE_ID, "plugins", c.heldRevision, 9);
        const auto partial = Downloaded (item, c.bytes);

        // For -1 the true size of the download is passed, which for a zipped case is the size of
        // the archive and not of the module inside.
        const bool installed = Install (item, c.zipped, {}, c.expected < 0 ? (juce::int64) c.bytes.getSize() : c.expected);

        // The expected message doubles as the verdict, so a case that should be accepted must name
        // one.
        const bool accepted = juce::String (c.message).isNotEmpty();
        EXPECT_EQ (installed, accepted);
        EXPECT_EQ (announced.messages, accepted ? juce::StringArray (c.message) : juce::StringArray());
        if (juce::String (c.logLine).isNotEmpty())
        {
            EXPECT_GE (log.IndexOf (c.logLine), 0);
        }
        EXPECT_EQ (partial.existsAsFile(), ! accepted) << "a refused download is kept for a retry";
        const auto record = Held (MODULE_ID);
        EXPECT_EQ (record.revisionNumber, accepted ? 9 : c.heldRevision);
        // The path names the working file even when the package is still waiting in the update
        // file.
        if (accepted)
        {
            EXPECT_EQ (record.filePath, working.getFullPathName());
        }

        const bool asUpdate = juce::String (c.message) == CATALOG_PLUGIN_UPDATED;
        juce::MemoryBlock inPlace, waiting;
        // A missing file leaves the block empty, and the result is compared only where a file is
        // expected.
        working.loadFileAsData (inPlace);
        if (accepted && ! asUpdate)
        {
            EXPECT_EQ (inPlace, good);
        }
        else if (c.workingFile)
        {
            EXPECT_EQ (inPlace.toString(), "the working module") << "the working module stays";
        }
        // The update file may exist only after an accepted update; in that case it must hold the
        // whole package, byte for byte.
        update.loadFileAsData (waiting);
        EXPECT_EQ (update.existsAsFile(), asUpdate);
        if (asUpdate)
        {
            EXPECT_EQ (waiting, good);
        }
        EXPECT_FALSE (ProductFolder().getParentDirectory().getChildFile ("escaped").exists());
        EXPECT_FALSE (ProductFolder().getChildFile ("Cache").getChildFile ("escaped").exists());
        partial.deleteFile();
    }
}

// Installs five downloads of one product in turn. Each must succeed, stay within the product's own
// folder and leave nothing of the install before it.
TEST_F (ProductInstall, OtherProductsStayInsideTheirDownloadFolder)
{
    const auto folder = juce::File (Catalog::GetProductDownloadFolder ("51"));
    struct Case
    {
        const char* name;
        bool zipped;
        const char* fileName;
        juce::StringArray expectedFiles; // relative to the download folder
    };
    // Expected names show how the server's name is made harmless: "../../../escaped.bin" loses its
    // slashes and becomes "......escaped.bin", ".." becomes "__", and an empty name falls back to
    // the product id. Unsafe entries in a pack are skipped while the rest is still installed.
    const Case cases[] = {
        { "server name", false, "Installer.bin", { "Installer.bin" } },
        { "no server name", false, "", { "51" } },
        { "server name that climbs out", false, "../../../escaped.bin", { "......escaped.bin" } },
        { "server name of a folder", false, "..", { "__" } },
        { "pack with unsafe entries", true, "", { "docs/read me.txt", "ok.txt" } },
    };
    const auto zip = ZipWriter()
                         .Add ("ok.txt", "fine")
                         .Add ("../escaped.txt", "outside")
                         .Add ("docs/../../escaped2.txt", "outside")
                         .Add ("/tmp/absolute.txt", "outside")
                         .Add ("link", "/etc/passwd", true)
                         .Add ("docs/read me.txt", "fine too")
                         .Bytes();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto item = Product ("51", "software", 0, 4);
        const auto partial = Downloaded (item, c.zipped ? zip : Text ("installer bytes"));

        // No expected size is passed, so these installs run with the default of -1.
        ASSERT_TRUE (Install (item, c.zipped, c.fileName));

        juce::StringArray files;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            files.add (file.getRelativePathFrom (folder));
        // The order of a directory search is not fixed. The sort is case-sensitive, and
        // `expectedFiles` has to be listed in the same order.
        files.sort (false);
        EXPECT_EQ (files, c.expectedFiles) << "the partial file is gone, nothing else is left";
        EXPECT_TRUE (FilesOutside (folder).isEmpty()) << FilesOutside (folder).joinIntoString (", ");
        // This path is outside the home, where FilesOutside cannot see it.
        EXPECT_FALSE (juce::File ("/tmp/absolute.txt").exists());
        EXPECT_EQ (announced.messages, juce::StringArray (CATALOG_INSTALLER_DOWNLOADED));
        const auto record = Held ("51");
        EXPECT_EQ (record.revisionNumber, 4);
        // A pack is recorded by its folder, a single file by its own path.
        EXPECT_EQ (record.filePath, c.zipped ? folder.getFullPathName() : folder.getChildFile (c.expectedFiles[0]).getFullPathName());
        EXPECT_FALSE (partial.exists());
    }
}

// Following any of these links while deleting would loop, empty folders above the product's or
// destroy the user's file. The test plants them before an install and again before a cache reset.
TEST_F (ProductInstall, AnInstallAndACacheResetAmongLinksRemoveTheLinksNotWhatTheyLeadTo)
{
    const auto folder = juce::File (Catalog::GetProductDownloadFolder ("51"));
    const auto outside = home.getChildFile ("Outside");
    const auto mine = outside.getChildFile ("mine.txt");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (mine.replaceWithText ("the user's own"));
    const auto item = Product ("51", "software", 0, 4);
    Downloaded (item, Text ("installer bytes"));
    // What an earlier install of the product left: links back to folders above and to one outside the cache.
    ASSERT_TRUE (folder.getChildFile ("docs").createDirectory());
    // Relative targets are resolved from the folder that holds the link. "self" therefore leads to
    // the download folder itself, while "up" and "docs/top" both lead to its parent.
    const std::pair<const char*, juce::String> links[] = {
        { "self", "." }, { "up", ".." }, { "docs/top", "../.." }, { "outside", outside.getFullPathName() },
    };
    for (const auto& [at, target] : links)
        ASSERT_EQ (::symlink (target.toRawUTF8(), folder.getChildFile (at).getFullPathName().toRawUTF8()), 0) << at;

    ASSERT_TRUE (Install (item, false, "Installer.bin"));

    juce::StringArray left;
    // Lists one level only, with folders included, so a surviving link or the old "docs" folder
    // would show up here.
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        left.add (child.getFileName());
    EXPECT_EQ (left, juce::StringArray ("Installer.bin")) << "the folder was emptied, links and all";
    EXPECT_TRUE (folder.getParentDirectory().isDirectory());
    EXPECT_TRUE (mine.existsAsFile());

    // Resetting the cache removes a link to a folder outside it, never what lies there.
    const auto cache = juce::File (Catalog::GetProductCacheFolder ({}));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), cache.getChildFile ("outside").getFullPathName().toRawUTF8()), 0);
    // Creating this link needs the cache's Images folder to exist already, since symlink does not
    // make missing folders.
    ASSERT_EQ (::symlink ("..", cache.getChildFile ("Images/up").getFullPathName().toRawUTF8()), 0);
    catalog->DeleteCache();
    // Asks about the link itself. A plain exists() follows links, so it would also be false for a
    // link left behind with its target gone.
    EXPECT_FALSE (cache.getChildFile ("outside").isSymbolicLink());
    EXPECT_TRUE (mine.existsAsFile());
}

// Offers the same partial file three times: with no hook, with a hook that fails and with one that
// succeeds. Only the last may raise the revision from 1 to 2 and use up the file.
TEST_F (ProductInstall, APresetPackGoesThroughTheImportHook)
{
    const auto item = Product ("20", "presets", 1, 2);
    const auto pack = ZipWriter().Add ("Bass/Deep.preset", "preset").Add ("../escaped.preset", "x").Bytes();
    auto partial = Downloaded (item, pack);

    // `zipped` stays false although the download is an archive: a preset pack is opened as a zip
    // whatever the flag says.
    EXPECT_FALSE (Install (item)) << "no preset database yet";
    EXPECT_TRUE (partial.existsAsFile());
    EXPECT_EQ (Held ("20").revisionNumber, 1);

    juce::String importedName;
    int entries = -1;
    bool asFactory = false, answer = false;
    // Captures by reference, so setting `answer` later changes the result of this same hook, and
    // the values it was given can be checked after the install.
    catalog->importPresetPack = [&] (juce::ZipFile& archive, const juce::String& name, bool factory) {
        importedName = name;
        entries = archive.getNumEntries();
        asFactory = factory;
        return answer;
    };
    EXPECT_FALSE (Install (item)) << "a failed import";
    EXPECT_TRUE (partial.existsAsFile());
    EXPECT_EQ (Held ("20").revisionNumber, 1);

    answer = true;
    EXPECT_TRUE (Install (item));
    EXPECT_EQ (importedName, "Product 20");
    // Counts both entries, including the one whose path climbs out: the hook receives the archive
    // as it was downloaded.
    EXPECT_EQ (entries, 2);
    EXPECT_TRUE (asFactory);
    EXPECT_FALSE (partial.exists());
    const auto record = Held ("20");
    EXPECT_EQ (record.revisionNumber, 2);
    EXPECT_EQ (record.filePath, ProductFolder().getChildFile ("Factory Presets").getChildFile ("Product 20").getFullPathName());
    // Unlike modules and installers, a preset pack is installed without an announcement.
    EXPECT_TRUE (announced.messages.isEmpty());
}

TEST_F (ProductInstall, NothingHappensWithoutAPartialFileOrACatalogEntry)
{
    // The entry is registered but no download is written, so the install must stop at the missing
    // file.
    auto item = Product ("30", "software");
    EXPECT_FALSE (Install (item));
    EXPECT_GE (log.IndexOfPrefix ("Catalog::SaveProductFromDownloadFile: Does not exist or is 0 KB "), 0);

    // Filled in by hand because Product would register the item, and here the catalog must not
    // know it.
    TCatItem unknown;
    unknown.productID = "31";
    unknown.productType = "software";
    const auto partial = Downloaded (unknown, Text ("bytes"));
    const juce::File cache (Catalog::GetProductCatalogCacheFile (false));
    // With the file removed beforehand, its mere existence afterwards would prove that the refused
    // install wrote it.
    cache.deleteFile();
    EXPECT_FALSE (Install (unknown));
    EXPECT_TRUE (partial.existsAsFile());
    EXPECT_FALSE (cache.exists()) << "the cache is not written";
}

// The name is built from product id and build, so id 42 with build 7 gives "42/42-7.unfinished".
// Deleting the file also removes its folder once that is empty, and deleting again with nothing
// there still counts as success.
TEST_F (ProductInstall, PartialFilesAreNamedByIdAndBuildAndTheirFolderGoesWhenEmpty)
{
    TCatItem item;
    item.productID = "42";
    item.compatibleBuild = 7;
    const juce::File partial (catalog->GetProductUnfinishedDownloadFile (item, true));
    EXPECT_EQ (partial.getFullPathName(),
               ProductFolder().getChildFile ("Cache/Downloads/42/42-7.unfinished").getFullPathName());
    ASSERT_TRUE (partial.replaceWithText ("x"));
    EXPECT_TRUE (catalog->DeleteProductUnfinishedDownloadFile (item));
    EXPECT_FALSE (partial.getParentDirectory().exists());
    EXPECT_TRUE (catalog->DeleteProductUnfinishedDownloadFile (item)) << "nothing to delete";

    // An id that tries to climb out must still give a path below the downloads folder. Only the
    // path is examined; no file is made.
    item.productID = "../../x";
    EXPECT_TRUE (juce::File (catalog->GetProductUnfinishedDownloadFile (item, false))
                     .isAChildOf (ProductFolder().getChildFile ("Cache/Downloads")));
}

// Stores a genuine signed package under a false unpacked size. The install must refuse it, whether
// the stated size is too small, too large or beyond the limit, and must leave neither the entry
// nor a temporary file behind.
TEST_F (ProductInstall, AZippedModuleEntryUnpacksNoFurtherThanItSaysAndNeverPastTheLargestPackage)
{
    const auto good = SignedPackage (7);
    struct Case
    {
        const char* name;
        juce::uint32 declared;
    };
    // The second size is the true one plus 10 bytes. The third is 1 MiB short of 2 GiB, so it
    // still fits a signed 32-bit integer and has to be turned down by the limit on package size,
    // not by overflow.
    const Case cases[] = {
        { "holds more than it says", 1000 },
        { "holds less than it says", (juce::uint32) good.getSize() + 10 },
        { "says more than any package may hold", 0x7ff00000u },
    };

    const juce::File working (catalog->GetPluginFilePath());
    const juce::File unpacked (juce::File (Catalog::GetProductCacheFolder ("Plugins")).getChildFile ("plugindatafile"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log.Clear();
        ASSERT_TRUE (working.replaceWithText ("the working module"));
        const auto item = Product (MODULE_ID, "plugins", 0, 9);
        const auto zip = ZipWriter().Add ("plugindatafile", good).DeclareSize (c.declared).Bytes();
        const auto partial = Downloaded (item, zip);

        // The archive's own size is passed correctly, so the refusal comes from the size stated
        // for the entry inside.
        EXPECT_FALSE (Install (item, true, {}, (juce::int64) zip.getSize()));

        EXPECT_GE (log.IndexOfPrefix ("Failed to unzip module to : "), 0);
        EXPECT_EQ (working.loadFileAsString(), "the working module");
        EXPECT_FALSE (unpacked.exists());
        // Counts every file directly in the folder, so a leftover is caught whatever its name.
        EXPECT_EQ (unpacked.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 0)
            << "no temporary file is left behind";
        EXPECT_EQ (Held (MODULE_ID).revisionNumber, 0);
        partial.deleteFile();
    }
}

// Prepares the update and working files for each case, runs the replacement step once and checks
// its result, its log lines and both files.
TEST_F (ProductInstall, AWaitingUpdateCopyIsPutInPlaceOrDroppedWithItsLogLines)
{
    const auto good = SignedPackage (8);
    const juce::File working (catalog->GetPluginFilePath());
    const auto update = catalog->GetPluginUpdateFile();
    const char* const found = "Update found - initiating plugin replacement.";
    const char* const empty = "Found update file of 0 kb.  Deleting and aborting the update.";
    const char* const replaced = "Updated plugin successfully replaced!";
    const char* const failed = "Attempted to copy the update file and failed. Aborting the update.";

    struct Case
    {
        const char* name;
        const char* updateBytes; // null: no update copy; "good": the signed package
        bool workingIsFolder;    // the module data file's place is taken by a folder that cannot be replaced
        Catalog::TPluginUpdate result;
        std::vector<const char*> lines;
        bool updateStays;
    };
    const Case cases[] = {
        { "no update", nullptr, false, Catalog::PluginUpdateNone, {}, false },
        { "empty update", "", false, Catalog::PluginUpdateRefused, { found, empty }, false },
        { "signed update", "good", false, Catalog::PluginUpdateInstalled, { found, replaced }, false },
        { "cannot be put in place", "good", true, Catalog::PluginUpdateFailed, { found, failed }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log.Clear();
        // The case before may have left either a file or a folder here, and this removes both.
        working.deleteRecursively();
        catalog->DiscardPreviousPlugin();
        // Creating "inside" also creates the folder above it, so the module's path becomes a
        // folder that is not empty.
        if (c.workingIsFolder)
            ASSERT_TRUE (working.getChildFile ("inside").create().wasOk());
        else
            ASSERT_TRUE (working.replaceWithText ("the working module"));
        update.deleteFile();
        if (c.updateBytes != nullptr)
        {
            // "good" is a marker for the signed package; other text is written as it stands.
            const auto bytes = juce::String (c.updateBytes) == "good" ? good : Text (c.updateBytes);
            // JUCE deletes a file replaced with no bytes: an empty one is created instead.
            ASSERT_TRUE (bytes.isEmpty() ? update.create().wasOk() : update.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        EXPECT_EQ (catalog->ReadyUpdatedPluginForLoadingIfAvailable(), c.result);

        // Counted rather than searched for, so a second announcement of the same update would
        // fail.
        EXPECT_EQ (log.Count (found), c.updateBytes != nullptr ? 1 : 0);
        // Each search starts just after the previous match, so the lines must appear in the listed
        // order and not merely somewhere in the log.
        int at = 0;
        for (const auto* line : c.lines)
        {
            const int index = log.IndexOf (line, at);
            EXPECT_GE (index, at) << line;
            at = index + 1;
        }
        for (const auto* line : { empty, replaced, failed })
        {
            // Compares pointers, not text. This works because `lines` is filled from the same
            // constants that this loop runs over. `found` is left out, as its count is checked
            // above.
            if (std::find (c.lines.begin(), c.lines.end(), line) == c.lines.end())
            {
                EXPECT_LT (log.IndexOf (line), 0) << line;
            }
        }
        // Only a copy that could not be put in place is kept; an empty or installed one is gone.
        EXPECT_EQ (update.existsAsFile(), c.updateStays);
        juce::MemoryBlock inPlace;
        working.loadFileAsData (inPlace);
        if (c.result == Catalog::PluginUpdateInstalled)
        {
            EXPECT_EQ (inPlace, good);
        }
        else if (! c.workingIsFolder)
        {
            EXPECT_EQ (inPlace.toString(), "the working module");
        }
    }
    // The last case leaves a folder in the module file's place, so it is cleared before the
    // fixture shuts down.
    working.deleteRecursively();
}

// Covers both a waiting update and none at all: either way the copy is gone afterwards and nothing
// is logged.
TEST_F (ProductInstall, DiscardingTheUpdateCopyIsQuiet)
{
    const auto update = catalog->GetPluginUpdateFile();
    for (const bool present : { true, false })
    {
        SCOPED_TRACE (present ? "an update waits" : "none waits");
        log.Clear();
        // Writes the file only when `present` is true. In the second pass it is already absent,
        // having been deleted in the first.
        ASSERT_TRUE (! present || update.replaceWithText ("an update"));
        catalog->DeleteAnyUpdateFiles();
        EXPECT_FALSE (update.exists());
        EXPECT_TRUE (log.Lines().isEmpty()) << log.Lines().joinIntoString ("\n");
    }
}
