/*
 * Checks how the hidden part files left beside a target are told from other files and swept away.
 * The first test puts bare names through IsSiblingName, with no file on disk. The second builds a
 * real folder tree of matching names, near misses and symbolic links, then runs ClearLeftovers
 * over it. The sweep is judged by its returned count, the captured log and what remains on disk.
 */
#include "core/base/TemporarySibling.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (TemporarySibling, TellsItsOwnNamesFromNamesThatOnlyLookLikeThem)
{
    // The targets are wildcards split by semicolons, matched against what remains once the leading
    // dot, the hex part and the .part ending are off: .Keys.presetdb.4d5e.part leaves
    // Keys.presetdb, which fits *.presetdb.
    struct Case { const char* name; const char* targets; bool ours; };
    const Case cases[] = {
        { ".Pad.qz731preset.1a2b.part", "*.qz731preset", true },
        { ".Pad.qz731preset.0.part", "*.qz731preset", true },
        { ".Pad.qz731preset.ffffffffffffffff.part", "*.qz731preset", true },
        { ".Catalog.db.7a7b.part", "*", true },
        { ".Keys.presetdb.4d5e.part", "*.presetdb;Favorites-And-Recents.xml", true },
        { ".Favorites-And-Recents.xml.4d5f.part", "*.presetdb;Favorites-And-Recents.xml", true },
        { ".bait.part", "*", false },                                  // no hex part
        { ".Catalog.db.0123.part", "*", false },                       // a leading zero: never drawn so
        { ".Catalog.db.1A2B.part", "*", false },                       // upper case: never drawn so
        { ".Catalog.db.1ffffffffffffffff.part", "*", false },          // more than 64 bits
        { ".Catalog.db.12g4.part", "*", false },
        { "..1a2b.part", "*", false },                                 // no target name
        { "Catalog.db.1a2b.part", "*", false },                        // not hidden
        { ".Catalog.db.1a2b.part.bak", "*", false },
        { ".Catalog.db.7a7b.part", "*.qz731preset", false },           // another target's
        { ".init.data.7a7b.part", "init.data", true },
        { ".other.data.7a7b.part", "init.data", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (TemporarySibling::IsSiblingName (c.name, c.targets), c.ours);
    }
}

class SiblingSweep : public TempHome
{
protected:
    CapturingLogger log;
};

TEST_F (SiblingSweep, ClearsOnlyItsOwnUnheldSiblingsAndNothingALinkLeadsTo)
{
    const auto folder = home.getChildFile ("Cache");
    const auto outside = home.getChildFile ("Outside");
    // Creating Deeper makes its parent Cache as well, so that folder needs no call of its own.
    ASSERT_TRUE (folder.getChildFile ("Deeper").createDirectory());
    ASSERT_TRUE (outside.createDirectory());
    const juce::File cleared[] = { folder.getChildFile (".Catalog.db.7a7b.part"),
                                   folder.getChildFile ("Deeper/.readme.txt.1.part") };
    // The last of these has a name the sweep clears when it lies in Cache, so its survival shows
    // that neither link was followed.
    const juce::File kept[] = { folder.getChildFile (".bait.part"), folder.getChildFile (".Catalog.db.0123.part"),
                                folder.getChildFile ("notes.part"), outside.getChildFile (".Catalog.db.7a7b.part") };
    for (const auto& file : cleared)
        ASSERT_TRUE (file.replaceWithText ("half a file"));
    for (const auto& file : kept)
        ASSERT_TRUE (file.replaceWithText ("the user's own"));
    // Links to the outside folder: one among the entries, one in place of a swept folder itself.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("Out").getFullPathName().toRawUTF8()), 0);
    const auto linkedFolder = home.getChildFile ("Linked");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), linkedFolder.getFullPathName().toRawUTF8()), 0);

    // The count of 2 includes the file in Deeper: real subfolders are swept too, while the link
    // Out is passed over.
    EXPECT_EQ (TemporarySibling::ClearLeftovers (folder, "*", 1), 2);
    // A matching name lies behind this link, yet the count is 0, because a starting folder that is
    // itself a link is not swept.
    EXPECT_EQ (TemporarySibling::ClearLeftovers (linkedFolder, "*", 1), 0);

    for (const auto& file : cleared)
    {
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
        EXPECT_EQ (log.Count ("Removed the leftover of an interrupted save: " + file.getFullPathName()), 1);
    }
    for (const auto& file : kept)
        EXPECT_EQ (file.loadFileAsString(), "the user's own") << file.getFullPathName();
}
