#include "midi/LearnedControlsFixture.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/base/PackedChildren.h"
#include "support/AllocationCounter.h"
#include "support/ManyMappings.h"

#include <atomic>
#include <functional>

namespace
{
juce::MemoryBlock Bytes (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (int b : bytes)
        block.append (&b, 1);
    return block;
}

/** The global mappings file as a tree, or an invalid tree. */
juce::ValueTree GlobalFileTree()
{
    juce::FileInputStream in (ControlMappingManager::GlobalMappingsFile());
    return in.openedOk() ? juce::ValueTree::readFromStream (in) : juce::ValueTree();
}

/** `tree` written and read back as a host state is: its children packed. */
juce::ValueTree Packed (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    juce::ValueTree read;
    juce::String error;
    BoundedValueTreeReader::Read (bytes.getData(), bytes.getDataSize(), read, error, BoundedValueTreeReader::MAX_NODES,
                                  "mappings");
    EXPECT_NE (PackedChildren::Of (read), nullptr) << error;
    return read;
}

using MappingState = LearnedControls;
} // namespace

TEST_F (MappingState, MappingsSurviveAHostStateRoundTripAndARestoreDropsTheOthers)
{
    Map ("gain", Controller (7, 0), 0.2, 0.8, 0.5, true);
    Map ("mute", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0, 1.0, 0.0, false);
    const auto saved = Listing();
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // A global and a preset mapping the state lacks: the restore removes both.
    Mappings().ClearMappings (false);
    Map ("sine", Controller (20, 0), 0.0, 1.0, 0.0, true);
    Map ("gain", Controller (21, 0), 0.0, 1.0, 0.0, false);
    processor->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (Listing(), saved);
    Run ({ Controller (7, 127) });
    EXPECT_NEAR (Control ("gain")->GetComponentNormalizedValue(), 0.8, 1.0e-6) << "the restored mapping drives its knob";
}

TEST_F (MappingState, SaveWritesTheChosenMappingsUnderTheirListIndex)
{
    Map ("gain", Controller (1, 0), 0.0, 1.0, 0.0, true);
    Map ("sine", Controller (2, 0), 0.25, 0.75, -0.5, false);
    CorvaneMapping::MapData key;
    key.controlType = MAP_TYPE_KEYBOARD;
    key.keycode = 'A';
    key.controlName = "mute";
    Mappings().AddMapping (key);

    juce::ValueTree preset ("mappings");
    Mappings().Save (preset, SAVE_NON_GLOBAL);
    ASSERT_EQ (preset.getNumChildren(), 1);
    const auto child = preset.getChild (0);
    EXPECT_EQ (child.getType().toString(), "c_1");
    EXPECT_EQ (child["controlName"].toString(), "sine");
    EXPECT_EQ ((double) child["controller_min"], 0.25);
    EXPECT_EQ ((double) child["curve"], -0.5);
    EXPECT_FALSE ((bool) child["isGlobal"]);
    EXPECT_FALSE (child.hasProperty ("keycode"));
    const auto* data = child["data"].getBinaryData();
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (*data, Bytes ({ 0xB0, 2, 0 }));

    juce::ValueTree global ("mappings");
    Mappings().Save (global, SAVE_GLOBAL);
    ASSERT_EQ (global.getNumChildren(), 2);
    EXPECT_EQ (global.getChild (1).getType().toString(), "c_2");
    EXPECT_EQ ((int) global.getChild (1)["keycode"], 'A');
    EXPECT_FALSE (global.getChild (1).hasProperty ("data"));
}

TEST_F (MappingState, ReadingClampsRangesKeepsUnknownControlsAsEmptyEntriesAndNeverDoublesAGlobal)
{
    juce::ValueTree tree ("mappings");
    const auto add = [&tree] (const char* control, const juce::NamedValueSet& properties) {
        juce::ValueTree child ("anything");
        child.setProperty ("controlName", control, nullptr);
        for (const auto& property : properties)
            child.setProperty (property.name, property.value, nullptr);
        tree.appendChild (child, nullptr);
    };
    juce::NamedValueSet high, low, unknown;
    high.set ("controlType", 1);
    high.set ("controller_min", 1.5);
    high.set ("controller_max", 2.0);
    high.set ("data", Bytes ({ 0xB0, 9, 0 }));
    low.set ("controlType", 2);
    low.set ("keycode", 'K');
    low.set ("controller_min", "-0.5");
    low.set ("curve", std::numeric_limits<double>::quiet_NaN());
    low.set ("isGlobal", false);
    unknown.set ("controlType", 1);
    add ("gain", high);
    add ("mute", low);
    add ("no such control", unknown);

    // As trees, and packed as a host state, a preset or the global file is read.
    for (const auto& read : { tree, Packed (tree) })
    {
        SCOPED_TRACE (read.getNumChildren());
        Mappings().ClearMappings (false);
        Mappings().Load (read, false);
        const juce::StringArray expected { "gain type 1 global b00900 0..1 curve 0",
                                           "mute type 2 preset key 75 -0.5..1 curve 0",
                                           "no such control type 0 global - 0..1 curve 0" };
        EXPECT_EQ (Listing(), expected);

        // A second read of the same tree adds its preset mapping again after clearing it, but no global twice.
        Mappings().Load (read, true);
        EXPECT_EQ (Listing(), juce::StringArray (expected[0], expected[2], expected[1]));

        juce::ValueTree saved ("mappings");
        Mappings().Save (saved, SAVE_ALL);
        EXPECT_EQ (saved.getNumChildren(), 2) << "the entry of a missing control is not written";
    }
}

TEST_F (MappingState, ASaveWritesEachMappingInItsOwnFormWhateverTheTreeItWasReadFrom)
{
    // What a save writes of a global CC 7 mapping of "gain" with range 0.25..1, as child 0 of the list.
    const auto written = [] (const juce::ValueTree& mappings) {
        juce::MemoryOutputStream bytes;
        mappings.writeToStream (bytes);
        return bytes.getMemoryBlock();
    };
    juce::ValueTree own ("mappings");
    own.appendChild (juce::ValueTree ("c_0", { { "controlName", "gain" }, { "controller_min", 0.25 },
                                               { "controller_max", 1.0 }, { "controlType", 1 }, { "curve", 0.0 },
                                               { "isGlobal", true }, { "data", Bytes ({ 0xB0, 7, 0 }) } }),
                     nullptr);
    const auto expected = written (own);

    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> change;
    };
    const Case cases[] = {
        { "as a save wrote it", [] (juce::ValueTree&) {} },
        { "another type", [] (juce::ValueTree& child) {
              juce::ValueTree renamed ("m0");
              renamed.copyPropertiesFrom (child, nullptr);
              child = renamed;
          } },
        { "another order", [] (juce::ValueTree& child) {
              child.removeProperty ("controlName", nullptr);
              child.setProperty ("controlName", "gain", nullptr);
          } },
        { "a range as text", [] (juce::ValueTree& child) { child.setProperty ("controller_min", "0.25", nullptr); } },
        { "a flag as a number", [] (juce::ValueTree& child) { child.setProperty ("isGlobal", 1, nullptr); } },
        { "a kind as a double", [] (juce::ValueTree& child) { child.setProperty ("controlType", 1.0, nullptr); } },
        { "one property more", [] (juce::ValueTree& child) { child.setProperty ("note", "x", nullptr); } },
        { "a child", [] (juce::ValueTree& child) { child.appendChild (juce::ValueTree ("x"), nullptr); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            auto child = own.getChild (0).createCopy();
            c.change (child);
            juce::ValueTree read ("mappings");
            read.appendChild (child, nullptr);
            Mappings().ClearMappings (false);
            Mappings().Load (read, true);
        }
        for (int round = 0; round < 2; ++round)
        {
            juce::ValueTree saved ("mappings");
            Mappings().Save (saved, SAVE_ALL);
            EXPECT_EQ (written (saved), expected) << "round " << round;
        }
    }

    // A tree a caller still holds is not taken from it, and one a caller changed is not written as changed.
    juce::ValueTree held ("mappings");
    Mappings().Save (held, SAVE_ALL);
    {
        juce::ValueTree changed ("mappings");
        Mappings().Save (changed, SAVE_ALL);
        ASSERT_EQ (changed.getNumChildren(), 1);
        EXPECT_NE (changed.getChild (0), held.getChild (0));
        changed.getChild (0).setProperty ("controller_min", 0.75, nullptr);
    }
    EXPECT_EQ (written (held), expected);
    held = {};
    juce::ValueTree after ("mappings");
    Mappings().Save (after, SAVE_ALL);
    EXPECT_EQ (written (after), expected);

    // An edit of the mapping is written by the next save.
    CorvaneMapping::MapData record;
    ASSERT_TRUE (Mappings().GetMapping (0, record));
    record.min = 0.5;
    Mappings().UpdateMapping (record);
    juce::ValueTree edited ("mappings");
    Mappings().Save (edited, SAVE_ALL);
    EXPECT_EQ ((double) edited.getChild (0)["controller_min"], 0.5);
}

TEST_F (MappingState, MidiBytesFromAFileMakeAMappingOnlyWhenTheyAreOneWholeAdmittedMessage)
{
    struct Case
    {
        std::initializer_list<int> bytes;
        const char* source;
    };
    const Case cases[] = {
        { { 0xB3, 7, 64 }, "b30740" },
        { { 0x90, 60, 100 }, "903c64" },
        { { 0x80, 60, 0 }, "803c00" },
        { { 0xD0, 64 }, "d040" },
        { { 0xFA }, "fa" },
        { { 0xF0, 0x7F, 1, 6, 2, 0xF7 }, "f07f010602f7" },
        // A long machine-control message keeps its command in the six-byte form.
        { { 0xF0, 0x7F, 1, 6, 0x44, 6, 1, 0, 0, 0, 0, 0, 0xF7 }, "f07f010644f7" },
        { {}, "-" },
        { { 0xB0, 7 }, "-" },
        { { 0xB0, 7, 64, 1 }, "-" },
        { { 0xB0, 0x87, 64 }, "-" },
        { { 0xC0, 5 }, "-" },
        { { 0xE0, 0, 64 }, "-" },
        { { 0xF8 }, "-" },
        { { 0xF0, 0x7F, 1, 6, 2 }, "-" },
        { { 0xF0, 0x7F, 1, 6, 2, 3 }, "-" },
        { { 0xF0, 0x7F, 1, 6, 0x82, 0xF7 }, "-" },
    };
    for (const auto& c : cases)
    {
        Mappings().ClearMappings (false);
        juce::ValueTree child ("c_0");
        child.setProperty ("controlName", "gain", nullptr);
        child.setProperty ("controlType", MAP_TYPE_MIDI, nullptr);
        child.setProperty ("data", Bytes (c.bytes), nullptr);
        juce::ValueTree tree ("mappings");
        tree.appendChild (child, nullptr);
        const auto hex = juce::String::toHexString (Bytes (c.bytes).getData(), (int) c.bytes.size(), 0);
        SCOPED_TRACE (hex.toStdString());
        for (const auto& read : { tree, Packed (tree) })
        {
            Mappings().ClearMappings (false);
            Mappings().Load (read, false);
            EXPECT_EQ (Listing(), juce::StringArray ("gain type 1 global " + juce::String (c.source) + " 0..1 curve 0"));
        }
    }
}

TEST_F (MappingState, AGlobalMappingSurvivesARestartThroughTheGlobalFileWithoutDoubling)
{
    Map ("gain", Controller (7, 0), 0.1, 0.9, 0.0, true);
    Map ("sine", Controller (8, 0), 0.0, 1.0, 0.0, false);
    ASSERT_TRUE (PumpMessagesUntil ([] { return GlobalFileTree().getNumChildren() == 1; }));
    EXPECT_EQ (GlobalFileTree().getChild (0)["controlName"].toString(), "gain");
    const auto global = Listing()[0];

    StartInstance();
    EXPECT_EQ (Listing(), juce::StringArray (global));

    // A host state holding the same global mapping, and a second read of the file, leave one.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    Mappings().LoadGlobalMappings();
    EXPECT_EQ (Listing(), juce::StringArray (global));

    // After the musician unlearns the last global mapping, the file holds none.
    Mappings().UnlearnAll();
    EXPECT_TRUE (PumpMessagesUntil ([] { return GlobalFileTree().isValid() && GlobalFileTree().getNumChildren() == 0; }));
}

TEST_F (MappingState, WithTheSettingOffTheGlobalFileIsNeitherWrittenNorRead)
{
    Map ("gain", Controller (7, 0));
    ASSERT_TRUE (PumpMessagesUntil ([] { return GlobalFileTree().getNumChildren() == 1; }));
    const auto file = ControlMappingManager::GlobalMappingsFile();
    const auto before = file.loadFileAsString();

    KXPrefs::get()->mSettings.bRememberLastPluginControllerInfo = false;
    Map ("sine", Controller (8, 0));
    Mappings().SaveGlobalMappings();
    EXPECT_EQ (file.loadFileAsString(), before);

    StartInstance();
    ASSERT_FALSE (KXPrefs::get()->mSettings.bRememberLastPluginControllerInfo) << "the setting outlives the instance";
    EXPECT_EQ (Mappings().NumMappings(), 0);
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST_F (MappingState, AStateWithThousandsOfMappingsRestoresWholeAndSavesBackToItsSize)
{
    // The shape of the kept state, smaller: every control mapped from many controllers, half of them global, and
    // every global one listed twice (the second must be dropped, not doubled).
    constexpr int perControl = 1000;
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    auto mappings = tree.getChildWithName ("pt").getOrCreateChildWithName ("mappings", nullptr);
    mappings.removeAllChildren (nullptr);
    int written = 0, expected = 0;
    for (const char* control : { "gain", "sine", "mute" })
        for (int i = 0; i < perControl; ++i)
        {
            const bool global = i % 2 == 0;
            const auto message = Controller (i % 128, 0, 1 + i / 128);
            for (int copy = 0; copy < (global ? 2 : 1); ++copy)
            {
                juce::ValueTree child ("c_" + juce::String (written++));
                child.setProperty ("controlName", control, nullptr);
                child.setProperty ("controlType", 1, nullptr);
                child.setProperty ("isGlobal", global, nullptr);
                child.setProperty ("data", juce::MemoryBlock (message.getRawData(), (size_t) message.getRawDataSize()),
                                   nullptr);
                mappings.appendChild (child, nullptr);
            }
            ++expected;
        }
    juce::MemoryOutputStream hostile;
    tree.writeToStream (hostile);

    processor->setStateInformation (hostile.getData(), (int) hostile.getDataSize());
    EXPECT_EQ (Listing().size(), expected) << "each global mapping once";

    juce::MemoryBlock first, second;
    processor->getStateInformation (first);
    processor->setStateInformation (first.getData(), (int) first.getSize());
    processor->getStateInformation (second);
    EXPECT_EQ (Listing().size(), expected);
    EXPECT_EQ (second.getSize(), first.getSize()) << "a restore followed by a save gives a state of the same size";
}

TEST_F (MappingState, APackedSaveWritesTheBytesOfTheTreesASaveAlwaysWroteAndReadsBackTheSameMappings)
{
    // One mapping of each kind a save writes, one it leaves out, and values whose bytes are easy to get wrong.
    Map ("gain", Controller (7, 0), 0.25, 1.0, -0.5, true);
    Map ("sine", juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), -0.0, 0.5, 1.0e-300, false);
    const juce::uint8 locate[] = { 0xF0, 0x7F, 1, 6, 0x44, 6, 1, 0, 0, 0, 0, 0, 0xF7 };
    Map ("mute", juce::MidiMessage (locate, (int) sizeof (locate)), 0.0, 1.0, 0.0, true);
    CorvaneMapping::MapData key, perform, unset, silent;
    key.controlType = MAP_TYPE_KEYBOARD;
    key.keycode = 0x10000 + 'A';
    key.controlName = juce::String::fromUTF8 ("g\xc3\xa4in");
    perform.controlType = MAP_TYPE_PERFORM;
    perform.perfControllerName = juce::String::fromUTF8 ("Mod \xe2\x82\xac");
    perform.controlName = "gain";
    perform.isGlobal = false;
    unset.controlName = "sine";
    silent.controlType = MAP_TYPE_MIDI;
    silent.controlName = "gain";
    for (const auto* record : { &key, &perform, &unset, &silent })
        Mappings().AddMapping (*record);

    // What the trees of a save held, as they were made before saves were packed: "c_<list index>" with these
    // properties in this order, each of these kinds, written by JUCE.
    const auto trees = [] (bool globalOnes, bool presetOnes) {
        juce::ValueTree mappings ("mappings");
        const auto add = [&] (int index, const juce::String& control, double min, double max, int type, double curve,
                              bool global, const juce::Identifier& extra, const juce::var& value) {
            if (! (global ? globalOnes : presetOnes))
                return;
            juce::ValueTree child ("c_" + juce::String (index), { { "controlName", control },
                                                                  { "controller_min", min },
                                                                  { "controller_max", max },
                                                                  { "controlType", type },
                                                                  { "curve", curve },
                                                                  { "isGlobal", global } });
            if (extra.isValid())
                child.setProperty (extra, value, nullptr);
            mappings.appendChild (child, nullptr);
        };
        add (0, "gain", 0.25, 1.0, 1, -0.5, true, "data", Bytes ({ 0xB0, 7, 0 }));
        add (1, "sine", -0.0, 0.5, 1, 1.0e-300, false, "data", Bytes ({ 0x92, 60, 100 }));
        add (2, "mute", 0.0, 1.0, 1, 0.0, true, "data", Bytes ({ 0xF0, 0x7F, 1, 6, 0x44, 6, 1, 0, 0, 0, 0, 0, 0xF7 }));
        add (3, juce::String::fromUTF8 ("g\xc3\xa4in"), 0.0, 1.0, 2, 0.0, true, "keycode", 0x10000 + 'A');
        add (4, "gain", 0.0, 1.0, 3, 0.0, false, "perfControllerName", juce::String::fromUTF8 ("Mod \xe2\x82\xac"));
        add (6, "gain", 0.0, 1.0, 1, 0.0, true, {}, {});
        return mappings;
    };
    const auto written = [] (const juce::ValueTree& mappings, bool packed) {
        juce::MemoryOutputStream bytes;
        if (packed)
            PackedChildren::WriteTree (mappings, bytes);
        else
            mappings.writeToStream (bytes);
        return bytes.getMemoryBlock();
    };

    struct Case
    {
        int mode;
        bool globalOnes, presetOnes;
    };
    for (const auto& c : { Case { SAVE_ALL, true, true }, Case { SAVE_GLOBAL, true, false },
                           Case { SAVE_NON_GLOBAL, false, true } })
    {
        SCOPED_TRACE (c.mode);
        juce::ValueTree packed ("mappings"), built ("mappings");
        Mappings().SavePacked (packed, c.mode);
        Mappings().Save (built, c.mode);
        const auto expected = written (trees (c.globalOnes, c.presetOnes), false);
        EXPECT_EQ (written (packed, true), expected);
        EXPECT_EQ (written (built, false), expected);
    }

    // Packed or as trees, the same bytes read back give the same list: the unset entry is never written, the key's
    // control is not on the panel, and the long message is read in its short form.
    const auto before = Listing();
    juce::StringArray listings[2];
    juce::MemoryOutputStream bytes;
    {
        juce::ValueTree packed ("mappings");
        Mappings().SavePacked (packed, SAVE_ALL);
        PackedChildren::WriteTree (packed, bytes);
    }
    for (const bool readPacked : { true, false })
    {
        SCOPED_TRACE (readPacked);
        juce::ValueTree read;
        juce::String error;
        ASSERT_TRUE (BoundedValueTreeReader::Read (bytes.getData(), bytes.getDataSize(), read, error,
                                                   BoundedValueTreeReader::MAX_NODES,
                                                   readPacked ? "mappings" : ""))
            << error;
        EXPECT_EQ (read.getNumChildren(), readPacked ? 0 : 6);
        Mappings().ClearMappings (false);
        Mappings().Load (read, false);
        listings[readPacked ? 0 : 1] = Listing();
    }
    EXPECT_EQ (listings[0], listings[1]);
    ASSERT_EQ (listings[0].size(), 6);
    for (const int same : { 0, 1, 4 })
        EXPECT_EQ (listings[0][same], before[same]);
    EXPECT_EQ (listings[0][5], before[6]);

    // A host state keeps its mappings in the form JUCE reads and writes: its own reader finds them as trees, and
    // writes the state back byte for byte.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    EXPECT_EQ (tree.getChildWithName ("pt").getChildWithName ("mappings").getNumChildren(), 5);
    EXPECT_EQ (written (tree, false), state);

    // A save of an unchanged list shares what the last one wrote; any change, down to a zero's sign, is written.
    juce::ValueTree first ("mappings"), again ("mappings"), changed ("mappings");
    Mappings().SavePacked (first, SAVE_ALL);
    Mappings().SavePacked (again, SAVE_ALL);
    EXPECT_EQ (PackedChildren::Of (first), PackedChildren::Of (again));
    CorvaneMapping::MapData record;
    // The update goes to the control's last mapping, which is the last one written.
    ASSERT_TRUE (Mappings().GetMapping (Mappings().NumMappings() - 1, record));
    record.min = -0.0;
    Mappings().UpdateMapping (record);
    Mappings().SavePacked (changed, SAVE_ALL);
    ASSERT_NE (PackedChildren::Of (changed), PackedChildren::Of (first));
    juce::ValueTree expected ("mappings");
    Mappings().Save (expected, SAVE_ALL);
    const auto last = expected.getChild (expected.getNumChildren() - 1);
    EXPECT_EQ ((double) last["controller_min"], 0.0);
    EXPECT_TRUE (std::signbit ((double) last["controller_min"]));
    EXPECT_EQ (written (changed, true), written (expected, false));
    EXPECT_NE (written (changed, true), written (first, true));
}

namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 256;

/** The panel's named controls but the gain knob. */
juce::StringArray OtherControls (KXContainer& container)
{
    juce::StringArray controls;
    for (int i = 0; i < container.GetNumKXComponents(); ++i)
        if (auto component = container.GetKXComponentAt (i); component != nullptr && component->name.isNotEmpty())
            if (component->name != "gain")
                controls.addIfNotAlreadyThere (component->name);
    return controls;
}

/** The instance's state with `mappings` in its preset, as a host keeps it. */
juce::MemoryBlock StateWith (juce::AudioProcessor& instance, const juce::ValueTree& mappings)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto tree = WithMappings (juce::ValueTree::readFromData (state.getData(), state.getSize()), mappings);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Starts a thread that plays blocks as a host's audio thread does, each carrying the one message `message (block)`
    makes, while `goOn (block)` holds; `heapCalls` receives the heap calls the thread made. */
std::thread PlayOnAudioThread (juce::AudioProcessor& instance, std::function<juce::MidiMessage (int)> message,
                               std::function<bool (int)> goOn, long& heapCalls)
{
    return std::thread ([&instance, message, goOn, &heapCalls] {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const ScopedAllocationCount counted;
        for (int block = 0; goOn (block); ++block)
        {
            midi.clear();
            midi.addEvent (message (block), 0);
            instance.processBlock (buffer, midi);
        }
        heapCalls = counted.Count();
    });
}

/** The mappings a save of the instance holds, read as JUCE reads a host's state. */
juce::ValueTree SavedMappings (juce::AudioProcessor& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return juce::ValueTree::readFromData (state.getData(), state.getSize())
        .getChildWithName ("pt")
        .getChildWithName ("mappings");
}
} // namespace

TEST_F (MappingState, ManyMappingsRestoredOnAHostThreadBesideRunningAudioArriveWholeAndTheAudioThreadAllocatesNothing)
{
    // A host restores a project with many learned mappings while its audio thread plays blocks that each carry the
    // learned controller, as JUCE's VST3 hosting restores: on a thread of the host that holds the message manager.
    constexpr int count = 20000;
    constexpr int blocksAfter = 200;
    processor->prepareToPlay (RATE, BLOCK);
    Map ("gain", Controller (MANY_MAPPINGS_GAIN_CONTROLLER, 0));
    const auto controls = OtherControls (*Core().GetContainer());
    ASSERT_FALSE (controls.isEmpty());
    const auto written = ManyMappings (controls, count);
    const auto state = StateWith (*processor, written);

    std::atomic<bool> restoring { true }, stop { false };
    std::atomic<int> blocksSinceRestore { 0 };
    long heapCalls = -1;
    int lastValue = -1;
    auto audio = PlayOnAudioThread (
        *processor,
        [&] (int block) { return Controller (MANY_MAPPINGS_GAIN_CONTROLLER, lastValue = block % 128); },
        [&] (int) { return ! stop && (restoring || ++blocksSinceRestore <= blocksAfter); }, heapCalls);
    std::thread host ([&] {
        const juce::MessageManagerLock hostHoldsTheMessageThread;
        processor->setStateInformation (state.getData(), (int) state.getSize());
        restoring = false;
    });
    const bool finished = PumpMessagesUntil ([&] { return blocksSinceRestore >= blocksAfter; }, 120000);
    stop = true;
    host.join();
    audio.join();
    ASSERT_TRUE (finished) << "the restore or the audio after it did not finish";

    EXPECT_EQ (heapCalls, 0) << "the audio thread called the heap during or after the restore";
    EXPECT_EQ (Mappings().NumMappings(), count);
    const auto saved = SavedMappings (*processor);
    EXPECT_TRUE (saved.isEquivalentTo (written)) << "every mapping restored, in its order, with its content";
    // The restored range drives the knob from the last block's controller.
    const double expected = ManyMappingsGainValue (lastValue);
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        return std::abs (Control ("gain")->GetComponentNormalizedValue() - expected) < 1.0e-6;
    }, 30000)) << Control ("gain")->GetComponentNormalizedValue() << " instead of " << expected;
}

TEST_F (MappingState, ASourceLearntWhileAHostThreadSavesManyMappingsIsLearntAfterTheSaveWithoutTheHeap)
{
    // A save reads a big list while learning goes on: the audio thread keeps the source it learns meanwhile and
    // learns it once the save is done, so the last controller a user moved is the one learnt.
    constexpr int count = 20000;
    constexpr int learnBlocks = 600;
    processor->prepareToPlay (RATE, BLOCK);
    const auto controls = OtherControls (*Core().GetContainer());
    ASSERT_FALSE (controls.isEmpty());
    const auto state = StateWith (*processor, ManyMappings (controls, count));
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (Mappings().NumMappings(), count);
    auto& undo = Core().GetGuiManager()->GetUndoManager();
    undo.beginNewTransaction ("MIDI Learn");
    Mappings().SetLearnMode (true);
    ASSERT_TRUE (Mappings().SetLearnControl (Control ("gain"), false));

    std::atomic<bool> stopSaving { false };
    std::atomic<int> saves { 0 };
    std::thread host ([&] {
        while (! stopSaving)
        {
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            ++saves;
        }
    });
    long heapCalls = -1;
    int lastNumber = -1;
    auto audio = PlayOnAudioThread (
        *processor, [&] (int block) { return Controller (lastNumber = block % 128, 64); },
        [&] (int block) { return block < learnBlocks || saves < 2; }, heapCalls);
    // The message thread goes on meanwhile (the learn steps reach the undo manager through it).
    const bool saved = PumpMessagesUntil ([&] { return saves >= 2; }, 60000);
    audio.join();
    stopSaving = true;
    host.join();
    ASSERT_TRUE (saved) << "the host thread's saves did not finish";

    EXPECT_EQ (heapCalls, 0) << "learning beside the saves called the heap on the audio thread";
    const auto learntNumber = [&] {
        CorvaneMapping found (&Core());
        if (! Mappings().FindNewestMappingOf (Control ("gain")->id, found) || found.data.message == nullptr)
            return -1;
        return found.data.message->getControllerNumber();
    };
    EXPECT_TRUE (PumpMessagesUntil ([&] { return learntNumber() == lastNumber; }, 30000))
        << "learnt controller " << learntNumber() << ", last sent " << lastNumber;
    EXPECT_EQ (Mappings().NumMappings(), count) << "each learn replaced the knob's mapping";
    EXPECT_TRUE (Mappings().IsLearning());
    Mappings().SetLearnMode (false);

    // The steps of the learns made on the audio thread and of those made aside reach the undo manager in their
    // order: undoing the transaction brings the knob's restored mapping back in place of the learnt ones.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (Mappings().NumMappings(), count);
    EXPECT_EQ (learntNumber(), MANY_MAPPINGS_GAIN_CONTROLLER);
}

TEST_F (MappingState, KeysLearntAndPressedATableSortedAndAControllerOfManyControlsPlayedBesideManyMappings)
{
    // With many mappings, the message thread learns a key, presses it, sorts the table and unlearns while the audio
    // thread plays a controller with more mappings than one pass over the list collects at once. Each edit arrives
    // whole, every mapping of the controller drives its control, and the audio thread never calls the heap.
    constexpr int count = 20000;
    constexpr int fanOut = 20;
    constexpr double lastMin = 0.1, lastMax = 0.3;
    processor->prepareToPlay (RATE, BLOCK);
    const auto controls = OtherControls (*Core().GetContainer());
    ASSERT_FALSE (controls.isEmpty());
    // The tone slider takes the controller's last mapping; another learnable control with a value range the key.
    const juce::String last = "tone";
    juce::String keyed;
    for (const auto& name : controls)
        if (auto* control = Control (name.toRawUTF8()); control != nullptr && name != last && control->isValueControl
            && control->controllerID >= 0 && control->valueModel.GetKind() == ControlValueModel::Kind::number)
            keyed = name;
    ASSERT_TRUE (keyed.isNotEmpty());
    ASSERT_NE (Control (last.toRawUTF8()), nullptr);

    const auto state = StateWith (*processor, ManyMappings (controls, count));
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (Mappings().NumMappings(), count);
    // The restored gain mapping takes the controller first, the gain knob the next ones, another knob the last.
    for (int i = 1; i < fanOut - 1; ++i)
        Map ("gain", Controller (MANY_MAPPINGS_GAIN_CONTROLLER, 0));
    Map (last.toRawUTF8(), Controller (MANY_MAPPINGS_GAIN_CONTROLLER, 0), lastMin, lastMax);
    const int listed = count + fanOut - 1;
    ASSERT_EQ (Mappings().NumMappings(), listed);

    // While the key is learnt the audio thread plays a pitch bend, which no mapping takes: the controller would be
    // learnt for the key's control otherwise.
    std::atomic<bool> editing { true }, bending { true };
    std::atomic<int> blocksAfter { 0 }, bends { 0 };
    long heapCalls = -1;
    int lastValue = -1;
    auto audio = PlayOnAudioThread (
        *processor,
        [&] (int block) {
            if (bending)
            {
                ++bends;
                return juce::MidiMessage::pitchWheel (1, 8192 + block % 128);
            }
            return Controller (MANY_MAPPINGS_GAIN_CONTROLLER, lastValue = block % 128);
        },
        [&] (int) { return editing || ++blocksAfter <= 200; }, heapCalls);
    const bool audioRuns = PumpMessagesUntil ([&] { return bends >= 2; });

    auto* keyedControl = Control (keyed.toRawUTF8());
    Mappings().SetLearnMode (true);
    const bool targeted = Mappings().SetLearnControl (keyedControl, false);
    const bool learnt = Mappings().keyPressed (juce::KeyPress ('k'), nullptr);
    Mappings().SetLearnMode (false);
    bending = false;
    const int afterLearning = Mappings().NumMappings();
    CorvaneMapping newest (&Core());
    const bool found = Mappings().FindNewestMappingOf (keyedControl->id, newest);

    const bool pressed = Mappings().OnKeyboardMessage ('k', true);
    const double down = keyedControl->GetComponentNormalizedValue();
    const bool released = Mappings().OnKeyboardMessage ('k', false);
    const double up = keyedControl->GetComponentNormalizedValue();

    Mappings().sortOrderChanged (ControlMappingManager::COLUMN_MIN, false);
    const int afterSorting = Mappings().NumMappings();
    Mappings().UnlearnControl (keyedControl);
    const int afterUnlearning = Mappings().NumMappings();
    editing = false;
    audio.join();

    ASSERT_TRUE (audioRuns);
    EXPECT_EQ (heapCalls, 0) << "the audio thread called the heap beside the edits";
    EXPECT_TRUE (targeted && learnt) << "the key was not learnt";
    EXPECT_EQ (afterLearning, listed) << "the learnt key replaces the knob's first mapping";
    ASSERT_TRUE (found);
    EXPECT_EQ (newest.data.controlType, MAP_TYPE_KEYBOARD);
    EXPECT_EQ (newest.data.keycode, 'k');
    EXPECT_TRUE (pressed && released);
    EXPECT_DOUBLE_EQ (down, 1.0);
    EXPECT_DOUBLE_EQ (up, 0.0);
    EXPECT_EQ (afterSorting, listed);
    EXPECT_EQ (afterUnlearning, listed - 1);

    // Sorted by the bottom of the range, lowest first; the sort holds for every mapping.
    CorvaneMapping::MapData record;
    double previousMin = -1.0;
    int outOfOrder = 0;
    for (int i = 0; Mappings().GetMapping (i, record); ++i)
    {
        outOfOrder += record.min < previousMin ? 1 : 0;
        previousMin = record.min;
    }
    EXPECT_EQ (outOfOrder, 0);

    // The controller's last mapping, past the first pass's room, drove its knob in the last block.
    const double expected = lastMin + lastValue / 127.0 * (lastMax - lastMin);
    auto* lastControl = Control (last.toRawUTF8());
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        return std::abs (lastControl->GetComponentNormalizedValue() - expected) < 1.0e-6;
    }, 30000)) << last << ": " << lastControl->GetComponentNormalizedValue() << " instead of " << expected;
}
