#include "midi/LearnedControlsFixture.h"

#include "support/ManyMappings.h"
#include "support/OtherUser.h"

#include <functional>

#include <sys/stat.h>

// The global mappings file carries the global mappings from one instance to the next and across restarts: only the
// musician's learning, editing and unlearning change it, never a restore, and never over a file it cannot read; two
// instances (in one process or two) each bring only their own changes into it.

namespace
{
constexpr int FILE_MAPPINGS = 128;

/** The global mappings file in the test's home, also while no instance lives. */
juce::File GlobalFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config/BriselAudio/Plinkett 72Q/Settings/controllers-new-plugins");
}

juce::MemoryBlock FileBytes()
{
    juce::MemoryBlock bytes;
    GlobalFile().loadFileAsData (bytes);
    return bytes;
}

/** One global controller mapping as the file holds it. */
juce::ValueTree MappingChild (const juce::String& control, const juce::MidiMessage& source, double min = 0.0)
{
    return SavedMapping ("c_0", control, source, min, 1.0, true);
}

/** Every mapping of the file: control, source and minimum, in file order. */
juce::StringArray FileEntries()
{
    juce::StringArray entries;
    juce::FileInputStream in (GlobalFile());
    if (! in.openedOk())
        return { "unreadable" };
    for (const auto& child : juce::ValueTree::readFromStream (in))
    {
        const auto* data = child["data"].getBinaryData();
        entries.add (child["controlName"].toString() + " "
                     + (data != nullptr ? juce::String::toHexString (data->getData(), (int) data->getSize(), 0) : "-")
                     + " " + child["controller_min"].toString());
    }
    return entries;
}

juce::String Entry (const juce::String& control, const juce::MidiMessage& source, double min = 0.0)
{
    return control + " " + juce::String::toHexString (source.getRawData(), source.getRawDataSize(), 0) + " "
           + juce::var (min).toString();
}

class GlobalMappingsFile : public LearnedControls
{
protected:
    void SetUp() override
    {
        LearnedControls::SetUp();
        if (HasFailure())
            return;
        for (int i = 0; i < Core().GetContainer()->GetNumKXComponents(); ++i)
            if (auto control = Core().GetContainer()->GetKXComponentAt (i);
                control != nullptr && control->isValueControl && control->controllerID >= 0)
                controls.add (control->name);
        ASSERT_GE (controls.size(), 3);
    }

    /** The file's mapping `i`: a control and a controller that no other of its mappings takes, none of those the
        tests learn (100 on). */
    juce::String FileControl (int i) const { return controls[i / 100]; }
    static juce::MidiMessage FileSource (int i) { return Controller (i % 100, 0); }

    /** Writes the file another instance left: FILE_MAPPINGS global mappings over the panel's controls. */
    void WriteFile()
    {
        juce::ValueTree mappings ("mappings");
        for (int i = 0; i < FILE_MAPPINGS; ++i)
            mappings.appendChild (MappingChild (FileControl (i), FileSource (i)), nullptr);
        juce::MemoryOutputStream bytes;
        mappings.writeToStream (bytes);
        ASSERT_TRUE (GlobalFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (GlobalFile().replaceWithData (bytes.getData(), bytes.getDataSize()));
        fileListing = FileEntries();
        ASSERT_EQ (fileListing.size(), FILE_MAPPINGS);
        ASSERT_EQ (GlobalFile(), ControlMappingManager::GlobalMappingsFile());
    }

    /** Until the instance has applied what it was handed and served its mapping updates. */
    static bool Settled (KxpluginAudioProcessor& instance)
    {
        auto& core = *instance.GetCore();
        // What the audio thread learnt is served at the flag timer's next tick: served now.
        core.GetControlMappingManager()->ServeRaisedFlags();
        PumpPendingMessages();
        return PumpMessagesUntil ([&] {
            return ! core.mGlobalMappingsPending.load() && ! core.GetControlMappingManager()->isUpdatePending();
        });
    }

    juce::StringArray controls;
    juce::StringArray fileListing;
};

juce::MemoryBlock Saved (KxpluginAudioProcessor& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

juce::MemoryBlock WithGlobalMappings (const juce::MemoryBlock& state, std::initializer_list<juce::ValueTree> children)
{
    auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    auto mappings = tree.getOrCreateChildWithName ("pt", nullptr).getOrCreateChildWithName ("mappings", nullptr);
    for (const auto& child : children)
        mappings.appendChild (child, nullptr);
    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    return bytes.getMemoryBlock();
}
} // namespace

TEST_F (GlobalMappingsFile, AHostRestoreNeverWritesTheFileAndTheNextInstanceStartsWithEveryGlobalMapping)
{
    // States a host restores: one saved before the musician learnt the mappings (as a host's default state is), one
    // holding other global mappings, and no bytes at all; each restored once the instance has read the file, and
    // once right as it starts, before it reads the file.
    const auto older = Saved (*processor);
    const auto otherGlobals = WithGlobalMappings (older, { MappingChild ("gain", Controller (110, 0)),
                                                           MappingChild (controls[1], Controller (111, 0)) });
    const struct
    {
        const char* what;
        juce::MemoryBlock state;
        int mappings; // what the instance holds after the restore; -1: not looked at
    } states[] = { { "an older state", older, 0 },
                   { "a state with other global mappings", otherGlobals, 2 },
                   { "no bytes", {}, -1 } };
    WriteFile();
    const auto bytes = FileBytes();

    for (const auto& state : states)
        for (const bool beforeTheRead : { false, true })
        {
            SCOPED_TRACE (juce::String (state.what) + (beforeTheRead ? ", before the file is read" : ""));
            if (beforeTheRead)
            {
                processor.reset();
                processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
            }
            else
            {
                StartInstance();
                ASSERT_EQ (Mappings().NumMappings(), FILE_MAPPINGS);
            }
            processor->setStateInformation (state.state.getData(), (int) state.state.getSize());
            ASSERT_TRUE (Settled (*processor));
            // The instance holds what the state holds; the file is not touched.
            if (state.mappings >= 0)
            {
                EXPECT_EQ (Mappings().NumMappings(), state.mappings);
            }
            EXPECT_EQ (FileBytes(), bytes);

            StartInstance();
            EXPECT_EQ (Mappings().NumMappings(), FILE_MAPPINGS) << "the next instance starts with every one";
            EXPECT_EQ (FileBytes(), bytes);
        }

    // Learning after a restore brings the learnt mapping into the file beside every mapping it held.
    processor->setStateInformation (older.getData(), (int) older.getSize());
    ASSERT_TRUE (Settled (*processor));
    Map ("gain", Controller (100, 0));
    ASSERT_TRUE (Settled (*processor));
    auto expected = fileListing;
    expected.add (Entry ("gain", Controller (100, 0)));
    EXPECT_EQ (FileEntries(), expected);
}

TEST_F (GlobalMappingsFile, EachInstanceBringsOnlyItsOwnChangesIntoTheFileTheOthersWroteMeanwhile)
{
    WriteFile();
    // Two instances that both read the file: a host's two instances, as two processes on one home would.
    StartInstance();
    std::unique_ptr<KxpluginAudioProcessor> other (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    ASSERT_TRUE (Settled (*other));
    auto& otherMappings = *other->GetCore()->GetControlMappingManager();
    ASSERT_EQ (otherMappings.NumMappings(), FILE_MAPPINGS);

    // A learns one; B learns another and unlearns the file's first mapping.
    Map ("gain", Controller (100, 0));
    ASSERT_TRUE (Settled (*processor));
    {
        CorvaneMapping::MapData learnt;
        learnt.controlType = MAP_TYPE_MIDI;
        learnt.message = std::make_unique<juce::MidiMessage> (Controller (101, 0));
        learnt.controlName = controls[1];
        otherMappings.AddMapping (learnt);
        CorvaneMapping::MapData first;
        ASSERT_TRUE (otherMappings.GetMapping (0, first));
        otherMappings.RemoveMapping (first);
    }
    ASSERT_TRUE (Settled (*other));

    // A edits its learnt mapping: B's learnt one and B's removal stay, though A still holds the removed mapping.
    {
        CorvaneMapping::MapData edited;
        ASSERT_TRUE (Mappings().GetMapping (FILE_MAPPINGS, edited));
        edited.min = 0.25;
        Mappings().UpdateMapping (edited);
    }
    ASSERT_TRUE (Settled (*processor));
    EXPECT_EQ (Mappings().NumMappings(), FILE_MAPPINGS + 1);

    auto expected = fileListing;
    expected.remove (0);
    expected.add (Entry ("gain", Controller (100, 0), 0.25));
    expected.add (Entry (controls[1], Controller (101, 0)));
    EXPECT_EQ (FileEntries(), expected);

    // Both unlearn every mapping: the file holds none, and neither quitting writes one back.
    Mappings().UnlearnAll();
    otherMappings.UnlearnAll();
    ASSERT_TRUE (Settled (*processor));
    ASSERT_TRUE (Settled (*other));
    other.reset();
    processor.reset();
    EXPECT_EQ (FileEntries(), juce::StringArray());
    StartInstance();
    EXPECT_EQ (Mappings().NumMappings(), 0);
}

TEST_F (GlobalMappingsFile, AFileThatCannotBeReadIsNeverWrittenOverAndTheMusicianIsToldOnce)
{
    WriteFile();
    const auto bytes = FileBytes();
    processor.reset();
    ASSERT_TRUE (OtherUser::GiveHome (home));
    ASSERT_EQ (::chmod (GlobalFile().getFullPathName().toRawUTF8(), 0), 0);
    {
        OtherUser user;
        ASSERT_TRUE (user.IsActing());
        StartInstance();
        EXPECT_EQ (Mappings().NumMappings(), 0) << "the file cannot be read";

        // Two mappings learnt meanwhile: neither is written over the file, and the musician hears of it once.
        log.Clear();
        Map ("gain", Controller (100, 0));
        ASSERT_TRUE (Settled (*processor));
        Map ("sine", Controller (101, 0));
        ASSERT_TRUE (Settled (*processor));
        int told = 0;
        for (const auto& line : log.Lines())
            told += line.startsWith ("FileLayer: told the musician: ") && line.contains ("Your MIDI mappings") ? 1 : 0;
        EXPECT_EQ (told, 1) << log.Lines().joinIntoString ("\n");
        ASSERT_EQ (::chmod (GlobalFile().getFullPathName().toRawUTF8(), 0644), 0);
        EXPECT_EQ (FileBytes(), bytes) << "never written over while it could not be read";

        // Readable again: the next change brings the ones refused into it too, beside every mapping it held.
        Map ("mute", Controller (102, 0));
        ASSERT_TRUE (Settled (*processor));
        processor.reset();
    }
    auto expected = fileListing;
    expected.add (Entry ("gain", Controller (100, 0)));
    expected.add (Entry ("sine", Controller (101, 0)));
    expected.add (Entry ("mute", Controller (102, 0)));
    EXPECT_EQ (FileEntries(), expected);
}

TEST_F (GlobalMappingsFile, AHostSaveBesideASourceAlreadyLearntAsksForNoUpdate)
{
    // The knob learns controller 20 on the audio thread; the file takes it, as any learnt mapping.
    Mappings().SetLearnMode (true);
    ASSERT_TRUE (Mappings().SetLearnControl (Control ("gain"), false));
    EXPECT_TRUE (RunOnAudioThread ({ Controller (20, 64) }).empty());
    ASSERT_TRUE (Settled (*processor));
    EXPECT_EQ (FileEntries(), juce::StringArray (Entry ("gain", Controller (20, 64))));
    const auto bytes = FileBytes();

    // Host saves on their own thread, each read of the list aside meeting the audio thread's next event. A source
    // the knob has already learnt changes nothing: the save leaves no update behind, and the file stays.
    juce::MidiMessage during = Controller (20, 100);
    std::vector<Event> kept { { {}, -1 } };
    struct Unhook
    {
        ~Unhook() { ControlMappingManager::whileSaveReadsAsideForTests = nullptr; }
    } unhook;
    ControlMappingManager::whileSaveReadsAsideForTests = [&] { kept = Run ({ during }); };
    const auto saveOnHostThread = [&] {
        std::thread host ([&] { Saved (*processor); });
        host.join();
    };
    saveOnHostThread();
    EXPECT_TRUE (kept.empty()) << "consumed while learning";
    EXPECT_FALSE (Mappings().isUpdatePending()) << "a save that changed nothing asked for an update";
    ASSERT_TRUE (Settled (*processor));
    EXPECT_EQ (FileBytes(), bytes);

    // A new source meanwhile waits for the save and is learnt after it, replacing the knob's mapping in the file.
    during = Controller (21, 5);
    saveOnHostThread();
    EXPECT_TRUE (kept.empty());
    ASSERT_TRUE (Settled (*processor));
    EXPECT_EQ (SourceOfMapping (0), "gain global " + juce::String::toHexString (Controller (21, 5).getRawData(), 3, 0));
    EXPECT_EQ (FileEntries(), juce::StringArray (Entry ("gain", Controller (21, 5))));
    Mappings().SetLearnMode (false);
}
