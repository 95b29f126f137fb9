/*
 * Checks that a folder listing object gives the same answers as asking the disk directly, and that
 * it keeps to what it read first. Both tests build a temporary folder on disk, which its
 * destructor removes, and put their questions to one listings object over 20 rounds.
 */
#include "presets/PresetPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
/** A folder of every kind of entry a preset folder may hold, and the paths to ask about in it. */
struct Folder
{
    Folder()
    {
        root.createDirectory();
        root.getChildFile ("file.qz731preset").replaceWithText ("x");
        root.getChildFile ("folder").createDirectory();
        // The file it is called on is the target, the argument is the link to make; "gone" below
        // is never created, so its link dangles.
        root.getChildFile ("file.qz731preset").createSymbolicLink (root.getChildFile ("link to file"), true);
        root.getChildFile ("folder").createSymbolicLink (root.getChildFile ("link to folder"), true);
        root.getChildFile ("gone").createSymbolicLink (root.getChildFile ("dangling link"), true);
        mkfifo (root.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600);
        root.getChildFile (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9.qz731preset")).replaceWithText ("x");
    }
    ~Folder() { root.deleteRecursively(); }

    juce::StringArray Paths() const
    {
        juce::StringArray paths;
        for (const auto* name : { "file.qz731preset", "folder", "link to file", "link to folder", "dangling link",
                                  "pipe", "missing", "folder/inside", "missing/inside" })
            paths.add (root.getChildFile (name).getFullPathName());
        paths.add (root.getChildFile (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9.qz731preset")).getFullPathName());
        // Paths JUCE rewrites are asked as they are.
        paths.add (root.getFullPathName() + "/./file.qz731preset");
        paths.add (root.getFullPathName() + "//file.qz731preset");
        paths.add (root.getFullPathName() + "/folder/../file.qz731preset");
        // POSIX refuses a trailing slash after a plain file, while juce::File drops it.
        paths.add (root.getFullPathName() + "/file.qz731preset/");
        paths.add ({});
        return paths;
    }

    // createTempFile only picks an unused name, so the constructor has to make the directory
    // before anything goes in it.
    const juce::File root { juce::File::createTempFile ("listings") };
};
} // namespace

TEST (FolderListings, AnswerAsThePlainChecksBeforeAndAfterAFolderIsRead)
{
    Folder folder;
    // Lives across all rounds: a new one per round would lose what it had read.
    PresetPaths::FolderListings listings;
    // Asked many times over, so that each folder is read and its listing answers.
    for (int round = 0; round < 20; ++round)
        for (const auto& path : folder.Paths())
        {
            SCOPED_TRACE (path + " in round " + juce::String (round));
            EXPECT_EQ (listings.ExistsAsFile (path), PresetPaths::ExistsAsFile (path));
            EXPECT_EQ (listings.IsDirectory (path), juce::File (path).isDirectory());
        }
}

TEST (FolderListings, AnswerForAFolderAsItWasWhenFirstRead)
{
    Folder folder;
    PresetPaths::FolderListings listings;
    const auto added = folder.root.getChildFile ("added.qz731preset");
    for (int round = 0; round < 20; ++round)
        EXPECT_TRUE (listings.ExistsAsFile (folder.root.getChildFile ("file.qz731preset").getFullPathName()));
    added.replaceWithText ("x");
    EXPECT_FALSE (listings.ExistsAsFile (added.getFullPathName())) << "a pass sees the folder as it read it";
    // A new object has read nothing yet, so it finds the file, proving that the refusal above
    // comes from the earlier reading.
    EXPECT_TRUE (PresetPaths::FolderListings().ExistsAsFile (added.getFullPathName()));
}
