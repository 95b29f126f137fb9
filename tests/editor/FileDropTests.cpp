/*
 * Drops files on the live GUI manager and checks what follows: which names are wanted, when a
 * preset loads, how a zip pack becomes a collection, and what reaches the log. Most tests hand
 * paths straight to filesDropped through Drop, which then delivers the pending change messages so
 * that dialogs, the current preset record and the log can be read at once. The last test sends a
 * URI list through a real X drag and drop instead, since byte sequences that are not UTF-8 have to
 * arrive by that route. Steps within a test build on each other, so a dialog left open by one has
 * to be answered or closed before the next.
 */
#include "EditorEventsFixture.h"
#include "XDropSource.h"

#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "support/ZipWriter.h"

#include <cctype>
#include <cstring>
#include <string>

/** Files dropped on the live GUI manager: real preset files and packs in the test home. */
class FileDrops : public EditorEvents
{
protected:
    /** A real preset file written by the preset manager at `file`. */
    juce::File WritePresetFile (const juce::File& file, const juce::String& name)
    {
        TPresetStruct record;
        record.collection = "User Presets";
        record.category = "Drops";
        record.name = record.displayName = name;
        // The manager names the path, so the save goes where it keeps its own presets. A file
        // wanted elsewhere is moved there afterwards.
        record.location = Presets().GetFilePathForSave (record.collection, record.category, name, false);
        EXPECT_TRUE (Presets().SavePreset (record, false));
        DeliverChangeMessages();
        // Moving rather than copying leaves no twin behind in the preset folders. When the caller
        // already asked for the manager's own path, there is nothing to move.
        if (file.getFullPathName() != record.location)
        {
            // The move needs an existing target folder, and the one below the test home may not
            // have been made yet.
            file.getParentDirectory().createDirectory();
            EXPECT_TRUE (juce::File (record.location).moveFileTo (file));
        }
        return file;
    }

    juce::MemoryBlock Bytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    void Drop (const juce::StringArray& files)
    {
        Gui().filesDropped (files, 10, 10);
        DeliverChangeMessages();
    }

    // Only names a path; neither the folder nor the file is created here. Being beside the preset
    // folders, not in them, is what makes a preset count as dropped from outside.
    juce::File Outside (const juce::String& name) const { return home.getChildFile ("Desktop").getChildFile (name); }
};

TEST_F (FileDrops, OnlyPresetsPacksAndModuleTypesAreWanted)
{
    // An extension registered at run time matches in either case, as "loop.WAV" shows, while the
    // preset and zip extensions have to be in lower case.
    Gui().mDropFileExtensions.add (".wav");
    struct Case
    {
        juce::StringArray files;
        bool wanted;
    };
    // None of these files is created, so the answer rests on the names alone. One wanted name is
    // enough: "notes.txt" with "pack.zip" gives true, and an empty list gives false.
    const Case cases[] = {
        { { "/x/a.qz731preset" }, true },
        { { "/x/a.QZ731PRESET" }, false },
        { { "/x/pack.zip" }, true },
        { { "/x/pack.ZIP" }, false },
        { { "/x/loop.WAV" }, true },
        { { "/x/notes.txt" }, false },
        { { "/x/notes.txt", "/x/pack.zip" }, true },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Gui().isInterestedInFileDrag (c.files), c.wanted) << c.files.joinIntoString (", ");
}

TEST_F (FileDrops, PresetFromOutsideLoadsAndOffersToSave)
{
    const auto outside = WritePresetFile (Outside ("Dropped.qz731preset"), "Dropped");
    // This is the same path that WritePresetFile works out for the name "Inside", so the file
    // stays in the preset folders.
    const auto inside = WritePresetFile (juce::File (Presets().GetFilePathForSave ("User Presets", "Drops", "Inside", false)),
                                         "Inside");
    // Stays on for the whole test, so the later drops load without a question because the preset
    // is unmodified, not because asking is switched off.
    KXPrefs::get()->mSettings.bAskToSave = true;

    // Modified and asking: the question comes, nothing loads.
    core->mPresetModified = true;
    Drop ({ outside.getFullPathName() });
    EXPECT_EQ (ShownBoxId(), "droppedPresetFile");
    EXPECT_NE (Presets().mCurrentPresetRecord.name, "Dropped");
    Answer (SafeMsgDialog::RESULT_CANCEL);

    // Not modified: loads; from outside the preset folders the save window opens, from inside it does not.
    core->mPresetModified = false;
    // Paths are numbered from 1 and unwanted ones count too: the text file is #1 and is passed
    // over, the preset is #2 and ends the drop. The third path is never reached, so it does not
    // have to exist.
    Drop ({ home.getChildFile ("notes.txt").getFullPathName(), outside.getFullPathName(),
            home.getChildFile ("third.qz731preset").getFullPathName() });
    EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Dropped");
    EXPECT_TRUE (SaveWindowShows());
    EXPECT_TRUE (log.Lines().contains ("Dropped file #2: " + outside.getFullPathName().quoted()));
    EXPECT_FALSE (log.Lines().joinIntoString ("\n").contains ("Dropped file #3")) << "a loaded preset ends the drop";
    // The save window has to go before the next drop, or the check that a preset from inside opens
    // none would find this one. The cast gives null when no dialog is there, so a failed check
    // above does not crash the test.
    if (auto* frame = dynamic_cast<SafeDialog*> (Gui().GetSaveWindowDialog()))
        frame->CloseDialog();

    Drop ({ inside.getFullPathName() });
    EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Inside");
    EXPECT_FALSE (SaveWindowShows());

    // A file that does not read as a preset leaves the current sound alone.
    const auto broken = Outside ("Broken.qz731preset");
    broken.replaceWithText ("not a preset");
    Drop ({ broken.getFullPathName() });
    EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Inside");
    EXPECT_FALSE (SaveWindowShows());
}

TEST_F (FileDrops, PresetPacksAreCheckedThenImportedUnderTheTypedName)
{
    // Every entry below gets these same valid preset bytes, even "readme.txt", so what counts as a
    // preset is decided by the entry's name and not by its content.
    const auto preset = Bytes (WritePresetFile (Outside ("Saw.qz731preset"), "Saw"));
    struct Case
    {
        const char* what;
        const char* archive;
        std::vector<const char*> entries;
        const char* box;
        juce::String text;     // the message, or the collection name offered
    };
    // Depth decides the layout. Category/file takes its name from the archive, "Synth Leads.zip"
    // giving "Synth Leads"; collection/category/file takes the top folder, with "Vintage.v2" cut
    // at the dot. The climbing entry also has three parts, yet it is refused instead of offering
    // ".." as a collection.
    const Case cases[] = {
        { "category layout: named after the archive", "Synth Leads.zip",
          { "Leads/Saw.qz731preset", "Leads/Square.qz731preset", "Leads/readme.txt" }, "importPresetName",
          "Synth Leads" },
        { "collection layout: named after the top folder", "download.zip", { "Vintage.v2/Pads/Saw.qz731preset" },
          "importPresetName", "Vintage" },
        { "a preset at the top level", "flat.zip", { "Saw.qz731preset" }, "wrongZipFile",
          "Zip file has incorrect folder structure for presets! Ensure that the category folders are at the top "
          "level of the zip file. Presets should be in the category folders." },
        { "a climbing first entry", "climb.zip", { "../Leads/Saw.qz731preset" }, "wrongZipFile",
          "Zip file has incorrect folder structure for presets!" },
        { "no presets", "empty.zip", { "Leads/readme.txt" }, "wrongZipFile",
          "Could not find any presets in the imported zip file with file extension 'qz731preset'." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZipWriter pack;
        for (const auto* entry : c.entries)
            pack.Add (entry, preset);
        const auto archive = Outside (c.archive);
        ASSERT_TRUE (pack.WriteTo (archive));
        Drop ({ archive.getFullPathName() });
        ASSERT_EQ (ShownBoxId(), c.box);
        if (juce::String (c.box) == "wrongZipFile")
        {
            // Compared by its beginning, so a case may give just the first sentence of a longer
            // message.
            EXPECT_TRUE (Box().GetMessageLabel().getText().startsWith (c.text));
            Answer (SafeMsgDialog::RESULT_OK);
            continue;
        }
        ASSERT_NE (Box().GetTextEditor(), nullptr);
        EXPECT_EQ (Box().GetTextEditor()->getText(), c.text);
        // The archive is remembered while the question is open, because the import starts only
        // with the answer.
        EXPECT_EQ (Gui().mKeptArchive, archive);
        Answer (SafeMsgDialog::RESULT_CANCEL);
    }

    // Bytes that are no archive read as an archive without entries.
    const auto garbage = Outside ("garbage.zip");
    ASSERT_TRUE (garbage.replaceWithText ("PK but not really"));
    Drop ({ garbage.getFullPathName() });
    ASSERT_EQ (ShownBoxId(), "wrongZipFile");
    EXPECT_TRUE (Box().GetMessageLabel().getText().startsWith ("Could not find any presets"));
    Answer (SafeMsgDialog::RESULT_OK);

    // The confirmed import takes the typed name as a legal file name and selects that collection.
    const auto archive = Outside ("Synth Leads.zip");
    // This archive was written by the first case of the loop above. Of its three entries the text
    // file does not count, hence "2 presets" in the question.
    Drop ({ archive.getFullPathName() });
    ASSERT_EQ (ShownBoxId(), "importPresetName");
    EXPECT_EQ (Box().GetMessageLabel().getText(), "Import this collection of 2 presets?");
    Box().GetTextEditor()->setText ("My: Leads/1", false);
    Answer (SafeMsgDialog::RESULT_OK);
    // Legal file names have no ":" or "/", so "My: Leads/1" becomes "My Leads1": one folder, not a
    // folder "1" inside another.
    const auto name = juce::File::createLegalFileName ("My: Leads/1");
    const auto folder = juce::File (PresetManager::presetDB->GetUserPresetPath()).getChildFile (name);
    EXPECT_TRUE (folder.getChildFile ("Leads/Saw.qz731preset").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Leads/Square.qz731preset").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Leads/readme.txt").exists());
    EXPECT_EQ (Presets().selectedCollection, name);

    // An archive gone by the time of the answer reports the failure.
    Drop ({ archive.getFullPathName() });
    // Deleted between question and answer: the drop could still read the archive, the import no
    // longer can.
    archive.deleteFile();
    Answer (SafeMsgDialog::RESULT_OK);
    EXPECT_EQ (ShownBoxId(), "errorImporting");
    // Waits for the preset scan to end, so that none is still running when the fixture is torn
    // down.
    EXPECT_TRUE (PumpMessagesUntil ([] { return ! PresetManager::presetDB->IsScanning(); }));
}

TEST_F (FileDrops, DroppedPathsCannotForgeLogLines)
{
    // Holds a real line break followed by text shaped like a log entry, and quotes that could end
    // the quoted path early. The log has to show them as the two characters \n and \" within a
    // single line.
    const juce::String forged ("/x/evil\n12:00:00.000 forged line \"quoted\".qz731preset");
    Drop ({ forged });
    EXPECT_TRUE (log.Lines().contains ("Dropped file #1: \"/x/evil\\n12:00:00.000 forged line \\\"quoted\\\".qz731preset\""));
    for (const auto& line : log.Lines())
        EXPECT_FALSE (line.containsAnyOf ("\r\n")) << line;
}

namespace
{
/** A path as a file manager writes it into a URI list: "file://", then every byte but letters, digits, "-._~/"
    escaped as "%HH". */
std::string FileUri (const std::string& path)
{
    static const char* const HEX = "0123456789ABCDEF";
    std::string uri ("file://");
    for (const auto c : path)
    {
        // A plain char may be negative from 0x80 up, which isalnum does not accept and which would
        // index HEX out of range.
        const auto byte = (unsigned char) c;
        if (std::isalnum (byte) || std::strchr ("-._~/", c) != nullptr)
            uri += c;
        else
            uri += { '%', HEX[byte >> 4], HEX[byte & 15] };
    }
    return uri;
}
} // namespace

TEST_F (FileDrops, ADroppedPathThatIsNotUtf8OpensNothingThroughTheDisplay)
{
    XDropSource source;
    if (! source.IsAvailable())
        GTEST_SKIP() << "needs an X display with Xlib (run under Xvfb)";
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_TRUE (ShowOnDesktop (*editor));
    const auto window = (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    // Screen coordinates over the GUI manager, so that the drop lands on it and not on another
    // part of the window.
    const auto centre = Gui().getScreenBounds().getCentre();
    // Clears the log first, so the checks see this drop alone. The count of requests proves that
    // the editor really fetched the list; without it, a drop that never arrived would look like
    // one that was refused.
    const auto dropList = [&] (const std::string& list) {
        log.Clear();
        source.Start (window, centre.x, centre.y, list);
        EXPECT_TRUE (PumpMessagesUntil ([&] { return source.Service(); }, 10000)) << "the drop never finished";
        EXPECT_GE (source.Requests(), 1) << "the editor never asked for the list";
        // The window hands a drop to its component in a message of its own.
        EXPECT_TRUE (PumpPendingMessages());
        DeliverChangeMessages();
    };

    // A folder holding another preset beside a folder "x": a name read leniently as "x/../other" would open it.
    const auto folder = Outside ("Drops");
    const auto other = WritePresetFile (folder.getChildFile ("other.qz731preset"), "Other");
    ASSERT_TRUE (folder.getChildFile ("x").createDirectory());
    const auto base = folder.getFullPathName().toStdString() + "/";

    // The same route with a well-formed name loads it.
    dropList (FileUri (other.getFullPathName().toStdString()) + "\r\n");
    EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Other");
    if (auto* frame = dynamic_cast<SafeDialog*> (Gui().GetSaveWindowDialog()))
        frame->CloseDialog();

    struct Case
    {
        const char* what;
        std::string list;
        const char* shown; // the name's bytes as the log line shows them
    };
    // 0xC0 0xAF is "/" (0x2F) spread over two bytes, which UTF-8 forbids; read leniently, the
    // first two names lead through "x" to the existing preset. "%00" is appended after FileUri,
    // which would turn its "%" into "%25"; cut at that byte, the name would again be the existing
    // preset. The ": " closing each expected text shows that the name is logged to its end.
    const Case cases[] = {
        { "an overlong \"/\", escaped", FileUri (base + "x\xc0\xaf..\xc0\xafother.qz731preset"),
          "/x\\xc0\\xaf..\\xc0\\xafother.qz731preset: " },
        { "an overlong \"/\", as raw bytes in the list", "file://" + base + "x\xc0\xaf..\xc0\xafother.qz731preset",
          "/x\\xc0\\xaf..\\xc0\\xafother.qz731preset: " },
        { "a zero byte that would cut it short", FileUri (base + "other.qz731preset") + "%00.zip",
          "/other.qz731preset\\x00.zip: " },
        { "a name ending in 0xFF", FileUri (base + "other.qz731preset\xff"), "/other.qz731preset\\xff: " },
        { "a surrogate", FileUri (base + "\xed\xa0\x80.qz731preset"), "/\\xed\\xa0\\x80.qz731preset: " },
        { "a lone continuation byte", FileUri (base + "\x80.qz731preset"), "/\\x80.qz731preset: " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The record still names "Other" from the earlier load. Emptied, it can only get a name if
        // this drop loads something.
        Presets().mCurrentPresetRecord = TPresetStruct();
        dropList (c.list + "\r\n");
        EXPECT_TRUE (Presets().mCurrentPresetRecord.name.isEmpty()) << "loaded " << Presets().mCurrentPresetRecord.name;
        const auto lines = log.Lines().joinIntoString ("\n");
        EXPECT_FALSE (lines.contains ("OnLoadFile")) << lines;
        EXPECT_TRUE (lines.contains ("Skipping dropped file ") && lines.contains (c.shown)
                     && lines.contains ("its name is not UTF-8.")) << lines;
    }
}
