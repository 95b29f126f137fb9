/*
 * Checks how the plug-in's state travels to the host and back, and what the host's program calls
 * report. Most tests save a chunk, parse it into a ValueTree, change a property or two, write the
 * tree out again and restore it, then look at the processor, the preset record, the fake module
 * and the log. The fake module stands at both ends of a round trip: a save stores its `state`, and
 * a restore puts the bytes into its `restored`. The chunk goes back into the same live processor
 * that made it, so a round trip proves something only if the values are changed between save and
 * restore.
 */
#include "FakeModuleFixture.h"

#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

#include <limits>

#include <gtest/gtest.h>

namespace
{
// Adds the host's side to the fake-module fixture: saving and restoring go through the processor's
// own state calls, so a test sees the same bytes a host would keep.
class HostState : public ProcessorWithFakeModule
{
protected:
    // Takes the state as it stands at the call, so set `module.state`, the oversampling and the
    // preset record first.
    juce::MemoryBlock Save()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return chunk;
    }

    // JUCE's call takes the size as an int; the largest chunk here is little over a megabyte, so
    // the cast loses nothing.
    void Restore (const juce::MemoryBlock& chunk) { processor->setStateInformation (chunk.getData(), (int) chunk.getSize()); }

    // Bytes that hold no tree give an invalid one, on which hasType is false and lookups find
    // nothing, so a bad chunk fails an expectation rather than crashing the test.
    static juce::ValueTree Parse (const juce::MemoryBlock& chunk)
    {
        return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    }

    static juce::String ModuleState (const juce::ValueTree& tree)
    {
        // The pointer outlives the temporary child trees because `tree` still holds the nodes they
        // refer to.
        const auto* data = tree.getChildWithName ("pt").getChildWithName ("pd").getProperty ("ModuleStateData")
                               .getBinaryData();
        return data != nullptr ? data->toString() : juce::String ("<none>");
    }

    // A reference to the live manager: a change to mCurrentPresetRecord through it goes into the
    // next save.
    PresetManager& Presets() { return *Gui().GetPresetManager(); }
};
} // namespace

TEST_F (HostState, TheChunkIsExactlyOneSavedStateTree)
{
    // 3 differs from the 1 that an unreadable quality falls back to, so the check below cannot
    // pass on the fallback.
    processor->SetUserOversampling (3);
    module.state = juce::MemoryBlock ("module state", 12);
    Presets().mCurrentPresetRecord.displayName = "Glass Bells";

    // The block starts with 44 bytes of old text. A save that appended instead of replacing would
    // leave them in front of the tree.
    juce::MemoryBlock chunk ("previous content that is longer than nothing", 44);
    processor->getStateInformation (chunk);

    const auto tree = Parse (chunk);
    ASSERT_TRUE (tree.hasType ("savedState"));
    EXPECT_EQ ((int) tree.getProperty ("quality"), 3);
    EXPECT_EQ ((double) tree.getProperty ("zoom"), 1.0);
    for (const auto* key : { "showingTab", "currentTab", "bDirty", "bUsingMPEInPreset", "showtab", "lasttab" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;
    EXPECT_EQ (tree.getChildWithName ("curpreset").getProperty ("displayName").toString(), "Glass Bells");
    EXPECT_EQ (ModuleState (tree), "module state");

    // Reading stops at the end of the tree and would not notice bytes after it. Writing the parsed
    // tree again and comparing whole blocks does.
    juce::MemoryOutputStream rewritten;
    tree.writeToStream (rewritten);
    EXPECT_EQ (rewritten.getMemoryBlock(), chunk) << "nothing before or after the tree";
}

TEST_F (HostState, ARestoreBringsBackQualityModuleStateAndPresetRecordWithTheHostFlag)
{
    processor->SetUserOversampling (2);
    module.state = juce::MemoryBlock ("saved", 5);
    Presets().mCurrentPresetRecord.name = "Saved Preset";
    const auto chunk = Save();

    // Moves the live values away from the saved ones, so that only the restore can bring them
    // back, and clears the notifications so that the first one left belongs to the restore.
    processor->SetUserOversampling (1);
    Presets().mCurrentPresetRecord.name = "Other";
    module.notifications.clear();
    Restore (chunk);

    EXPECT_EQ (processor->GetUserOversampling(), 2);
    EXPECT_EQ (processor->mOversampling, 2.0);
    EXPECT_EQ (module.restored.toString(), "saved");
    EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Saved Preset");
    // An assertion, since front() on an empty container is undefined.
    ASSERT_GE (module.notifications.size(), 2u);
    EXPECT_EQ (module.notifications.front().code, NOTIFY_BEFORE_PRESET_STATE);
    EXPECT_EQ (module.notifications.front().y, 1) << "the module can tell a host restore";
    EXPECT_EQ (module.Count (NOTIFY_AFTER_PRESET_STATE), 1);
    EXPECT_FALSE (Presets().mLoadingHostState);
}

TEST_F (HostState, AStateRestoredBeforeTheModuleLoadsWaitsAndIsAppliedAfterTheLoad)
{
    processor->SetUserOversampling (4);
    module.state = juce::MemoryBlock ("kept", 4);
    const auto chunk = Save();
    processor->SetUserOversampling (1);

    // With no module the restore is put aside whole, quality included, which is why the factor
    // stays at 1 until the load.
    core->mModule = nullptr;
    Restore (chunk);
    EXPECT_NE (log.IndexOf ("GuiManager::LoadPluginStateFromValueTree: Failed to restore state as module is not "
                            "loaded.  Saving for later."), -1);
    EXPECT_EQ (processor->GetUserOversampling(), 1);

    // A save meanwhile gives the host the same state back.
    const auto resaved = Parse (Save());
    EXPECT_TRUE (resaved.isEquivalentTo (Parse (chunk)));

    AttachModule();
    Gui().OnSuccessfulCodeRezLoad();
    // The kept state need not arrive within the load call itself, so messages are handled until
    // bytes reach the module.
    EXPECT_TRUE (PumpMessagesUntil ([this] { return module.restored.getSize() > 0; }));
    EXPECT_EQ (module.restored.toString(), "kept");
    EXPECT_EQ (processor->GetUserOversampling(), 4);
    EXPECT_EQ (module.notifications.front().y, 0) << "applied after the load, not during the host's restore";
    EXPECT_NE (log.IndexOf ("Loading Failed Plugin State"), -1);
    EXPECT_FALSE (Gui().GetCore()->mKeptPluginState.isValid());
}

TEST_F (HostState, WithoutModuleOrKeptStateTheHostGetsAnEmptySavedState)
{
    // Nothing was restored before this, so the save has no kept state to hand back, unlike in the
    // test above.
    core->mModule = nullptr;
    const auto tree = Parse (Save());
    EXPECT_TRUE (tree.hasType ("savedState"));
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_NE (log.IndexOf ("GuiManager::SavePluginStateToValueTree -> Module was not loaded."), -1);
}

TEST_F (HostState, AnUnreadableOrUnofferedStateChangesNothing)
{
    processor->SetUserOversampling (2);
    const auto chunk = Save();

    const juce::MemoryBlock garbage ("\x05savedState\xff\xff\xff\x7f", 15);
    // The first half of a good chunk: it begins like a real state, so a reader that applied values
    // as it went could take some of them before the break.
    const juce::MemoryBlock truncated (chunk.getData(), chunk.getSize() / 2);
    for (const auto* bytes : { &garbage, &truncated })
        Restore (*bytes);
    processor->setStateInformation (nullptr, 0);

    // A readable tree with a factor that is refused. It leaves the current 2 in place, whereas a
    // quality that cannot be read as an int falls back to 1.
    auto tree = Parse (chunk);
    tree.setProperty ("quality", 9, nullptr);
    juce::MemoryOutputStream unoffered;
    tree.writeToStream (unoffered);
    Restore (unoffered.getMemoryBlock());

    EXPECT_EQ (processor->GetUserOversampling(), 2);
    EXPECT_EQ (log.Count ("Oversampling factor 9 is not offered; ignored."), 1);
    EXPECT_GE (log.Lines().joinIntoString ("\n").indexOf ("Plug-in state not readable"), 0);
}

TEST_F (HostState, ARejectedChunkLogsOneShortLine)
{
    // A tree type of a megabyte with a line break in it, and no counts after it.
    juce::MemoryOutputStream chunk;
    chunk << juce::String::repeatedString ("x", 1 << 20) << "\nForged line";
    // The text above is written without a terminator; this zero ends it, so the whole megabyte is
    // read as one name.
    chunk.writeByte (0);
    chunk.writeByte (9);
    log.Clear();
    Restore (chunk.getMemoryBlock());

    const auto lines = log.Lines();
    const auto index = log.IndexOfPrefix ("Plug-in state not readable: ");
    // Has to stop the test: StringArray gives an empty string for index -1, which would pass both
    // checks that follow.
    ASSERT_GE (index, 0) << lines.joinIntoString ("\n");
    EXPECT_LT (lines[index].length(), 200);
    EXPECT_FALSE (lines[index].containsAnyOf ("\r\n"));
    EXPECT_EQ (log.IndexOfPrefix ("Forged line"), -1);
}

TEST_F (HostState, ARestoredZoomIsClampedToTheOfferedRange)
{
    const auto chunk = Save();
    struct Case { double stored, expected; };
    // The order matters: 1e300 is cut to 1.5 and 0.01 raised to 0.5, 1.2 is taken as it is, and
    // -3.0 expects the 1.2 left by the case before it.
    for (const auto c : { Case { 1e300, 1.5 }, Case { 0.01, 0.5 }, Case { 1.2, 1.2 }, Case { -3.0, 1.2 } })
    {
        SCOPED_TRACE (c.stored);
        auto tree = Parse (chunk);
        tree.setProperty ("zoom", c.stored, nullptr);
        juce::MemoryOutputStream changed;
        tree.writeToStream (changed);
        Restore (changed.getMemoryBlock());
        EXPECT_EQ (Gui().GetCore()->mZoom, c.expected) << "a negative zoom keeps the last one";
    }
}

TEST_F (HostState, WholeNumbersOutOfRangeAreReadAsIfAbsent)
{
    processor->SetUserOversampling (2);
    Presets().mCurrentPresetRecord.presetType = 3;
    KXPrefs::get()->mSettings.lastTabShowing = 1;
    const auto chunk = Save();
    // Each stored as a double no int can hold, or as no number: the cast was undefined behaviour.
    struct Case { const char* key; juce::var stored; };
    for (const auto& c : { Case { "quality", 5.75861e+163 }, Case { "lasttab", -1e300 },
                           Case { "currentTab", std::numeric_limits<double>::quiet_NaN() },
                           Case { "presetType", 1e19 } })
    {
        SCOPED_TRACE (c.key);
        auto tree = Parse (chunk);
        // "presetType" lives in the "curpreset" child, the other keys in the root. A ValueTree is
        // a handle to shared data, so a change through `owner` shows in `tree`.
        auto owner = juce::String (c.key) == "presetType" ? tree.getChildWithName ("curpreset") : tree;
        // Without this a renamed key would be added as a new property, and the case would test
        // nothing.
        ASSERT_TRUE (owner.hasProperty (c.key));
        owner.setProperty (c.key, c.stored, nullptr);
        juce::MemoryOutputStream changed;
        tree.writeToStream (changed);
        Restore (changed.getMemoryBlock());

        const auto* core = Gui().GetCore();
        // Only the damaged key falls back: quality to 1 and lasttab to 2. In the other cases both
        // come out as the chunk holds them.
        EXPECT_EQ (processor->GetUserOversampling(), juce::String (c.key) == "quality" ? 1 : 2);
        EXPECT_EQ (core->mLastTab, juce::String (c.key) == "lasttab" ? 2 : (int) tree.getProperty ("lasttab"));
        EXPECT_EQ (KXPrefs::get()->mSettings.lastTabShowing, 1);
        EXPECT_EQ (Presets().mCurrentPresetRecord.presetType, 3);
        // The quality case leaves the factor at 1; each case is to start from 2.
        processor->SetUserOversampling (2);
    }
}

TEST_F (HostState, ProgramsAreThePresetsOfTheCurrentCategory)
{
    auto& presets = Presets();
    EXPECT_EQ (processor->getNumPrograms(), 1) << "at least one program";
    EXPECT_EQ (processor->getProgramName (0), "Default") << "a program is never nameless";
    EXPECT_EQ (processor->getCurrentProgram(), 0) << "no current preset";

    // "Bass" stays empty on purpose, for the last case below. "Keys" gets Piano, Organ and Clav at
    // 0, 1 and 2, so index 3 is the first one beyond it.
    PresetManager::Category bass { "Bass", {} }, keys { "Keys", {} };
    for (const auto* name : { "Piano", "Organ", "Clav" })
    {
        TPresetStruct preset;
        preset.displayName = name;
        keys.presets.add (preset);
    }
    presets.mCategories = { bass, keys };

    // Selecting a category publishes what the host's program calls read.
    struct Case
    {
        const char* category;
        int preset, index;
        int programs, current;
        const char* name;
    };
    // `preset` and `index` go in, the last three fields are expected back. No current preset (-1)
    // is reported as program 0, and an empty category still counts one program.
    const Case cases[] = {
        { "Keys", 2, 0, 3, 2, "Piano" },
        { "Keys", 2, 2, 3, 2, "Clav" },
        { "Keys", -1, 3, 3, 0, "Default" },    // beyond the category
        { "Keys", 0, -1, 3, 0, "Default" },    // negative index
        { "Bass", 0, 0, 1, 0, "Default" },     // empty category
    };
    for (const auto& c : cases)
    {
        presets.SetCategory (c.category);
        // Set after SetCategory, so that the case's value stands whatever that call leaves here.
        presets.mCurrentPreset = c.preset;
        EXPECT_EQ (processor->getNumPrograms(), c.programs) << c.category;
        EXPECT_EQ (processor->getCurrentProgram(), c.current) << c.category;
        EXPECT_EQ (processor->getProgramName (c.index), c.name) << c.category << "/" << c.index;
    }

    // The last case left the current preset at 0, and a host asking for program 1 must not move
    // it.
    processor->setCurrentProgram (1);
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (presets.mCurrentPreset, 0);
    EXPECT_EQ (keys.presets[0].displayName, "Piano");
}

TEST_F (HostState, NamesFromARestoredStateAreLoggedEscapedAndForgeNoLine)
{
    // Valid text, but with a line feed, a forged time stamp and a terminal's colour code.
    const juce::String forged ("\n12:00:00.000 forged \x1b[31m");
    const juce::String shown ("\\x0a12:00:00.000 forged \\x1b[31m");
    Presets().mCurrentPresetRecord.location = "/x/evil" + forged + ".qz731preset";
    // The location reaches the chunk through the record, the name by an edit of the saved tree;
    // the restore then meets both as text from outside.
    auto tree = Parse (Save());
    tree.getChildWithName ("pt").setProperty ("presetName", "Pad" + forged, nullptr);
    juce::MemoryOutputStream chunk;
    tree.writeToStream (chunk);

    log.Clear();
    Restore (chunk.getMemoryBlock());
    // Lets work posted by the restore run first, so that its lines are in the log too.
    PumpPendingMessages();

    EXPECT_GE (log.IndexOf ("Restored preset location outside the preset folders dropped: /x/evil" + shown
                            + ".qz731preset"), 0) << log.Lines().joinIntoString ("\n");
    EXPECT_GE (log.IndexOf ("Loading preset with name Pad" + shown), 0) << log.Lines().joinIntoString ("\n");
    for (const auto& line : log.Lines())
        EXPECT_FALSE (line.containsAnyOf ("\n\x1b")) << line;
}
