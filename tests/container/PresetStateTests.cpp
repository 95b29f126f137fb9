/*
 * Checks how a container exchanges its state with a preset tree: control values travel as
 * properties named after the controls, the module's state as the binary property
 * "ModuleStateData". The fixture saves A = 0.25 and B = 0.5 into the default state tree before a
 * test starts. A test then changes the live values, so the result tells whether a value came from
 * the preset, from the defaults or was left alone. Where a recording module is installed, its call
 * list shows the order in which module and controls were served.
 */
#include "ContainerFixture.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "presets/PresetManager.h"

namespace
{
juce::MemoryBlock Text (const char* text)
{
    return { text, std::strlen (text) };
}

juce::String StateText (const juce::ValueTree& tree)
{
    const auto* bytes = tree.getProperty ("ModuleStateData").getBinaryData();
    return bytes != nullptr ? bytes->toString() : juce::String ("<none>");
}
} // namespace

class PresetState : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        a = &AddControl ("A");
        b = &AddControl ("B");
        label = &AddControl ("Label", -1, false);
        a->value = 0.25;
        b->value = 0.5;
        // The defaults are captured after the values are set, and the log is cleared last so that
        // lines written during setup don't count in a test.
        Container().SaveToPresetTree (Container().GetDefaultStateTree());
        log.Clear();
    }

    TestControl* a = nullptr;
    TestControl* b = nullptr;
    TestControl* label = nullptr;
};

TEST_F (PresetState, LoadRunsTheModuleAroundTheControlsAndFillsWhatThePresetLacks)
{
    auto& recording = UseRecordingModule();
    // Controls and module append to one list, so a single comparison proves how their calls
    // interleave.
    a->sequence = b->sequence = label->sequence = &recording.calls;
    // Moves B off its default, so the 0.5 expected below can come from nowhere but the load.
    b->value = 0.7;

    juce::ValueTree preset ("pd");
    preset.setProperty ("A", 0.9, nullptr);
    preset.setProperty ("ModuleStateData", Text ("preset bytes"), nullptr);
    Container().LoadFromPresetTree (preset);

    // B appears twice because the preset has no value for it and its default is loaded instead.
    // The label doesn't save, so it is not asked at all.
    EXPECT_EQ (recording.calls, juce::StringArray ("notify 23", "control A", "control B", "control B",
                                                   "set state preset bytes", "notify 24"));
    ASSERT_EQ (recording.notifications.size(), 2u);
    EXPECT_EQ (recording.notifications[0].y, 0);
    EXPECT_EQ (a->value, 0.9);
    EXPECT_EQ (b->value, 0.5);
    EXPECT_EQ (log.Lines(), juce::StringArray ("Loading default state for control 'B' missing in preset."));
}

TEST_F (PresetState, LoadingTheDefaultStateItselfReportsNothingMissing)
{
    // Copied before any load: equal content, but a different tree object.
    juce::ValueTree copy = Container().GetDefaultStateTree().createCopy();
    a->value = 1.0;

    Container().LoadFromPresetTree (Container().GetDefaultStateTree());
    EXPECT_EQ (a->value, 0.25);
    EXPECT_TRUE (log.Lines().isEmpty());

    // An equal tree that is not the same tree is an ordinary preset: the label never saved, so it is not asked.
    Container().LoadFromPresetTree (copy);
    EXPECT_TRUE (log.Lines().isEmpty());
    EXPECT_EQ (label->loads, 0);
}

TEST_F (PresetState, StateRestoredForTheHostIsFlaggedToTheModule)
{
    auto& recording = UseRecordingModule();
    auto* presets = Core().GetGuiManager()->GetPresetManager();
    ASSERT_NE (presets, nullptr);

    presets->mLoadingHostState = true;
    Container().LoadFromPresetTree (Container().GetDefaultStateTree());
    presets->mLoadingHostState = false;

    ASSERT_FALSE (recording.notifications.empty());
    EXPECT_EQ (recording.notifications[0].code, NOTIFY_BEFORE_PRESET_STATE);
    // y is 1 while the host-state flag is set; the first test sees 0 for an ordinary load.
    EXPECT_EQ (recording.notifications[0].y, 1);
    // A tree without module state gives the module no block but still ends with 24.
    EXPECT_EQ (recording.calls, juce::StringArray ("notify 23", "notify 24"));
}

TEST_F (PresetState, SaveWritesControlsAndTheModuleBlockButNeverAnEmptyOne)
{
    auto& recording = UseRecordingModule();
    recording.state = Text ("engine v1");
    a->value = 0.125;

    juce::ValueTree preset ("pd");
    Container().SaveToPresetTree (preset);
    EXPECT_EQ ((double) preset.getProperty ("A"), 0.125);
    EXPECT_EQ ((double) preset.getProperty ("B"), 0.5);
    EXPECT_FALSE (preset.hasProperty ("Label"));
    EXPECT_EQ (StateText (preset), "engine v1");

    // With no state to save, the second save into the same tree must leave the earlier block in
    // place.
    recording.state.reset();
    Container().SaveToPresetTree (preset);
    EXPECT_EQ (StateText (preset), "engine v1");
}

TEST_F (PresetState, WithoutAModuleOnlyTheControlsTravel)
{
    juce::ValueTree preset ("pd");
    preset.setProperty ("A", 0.75, nullptr);
    // Zero is a stored value, not a missing one; if it were taken as missing, B would end at its
    // default 0.5.
    preset.setProperty ("B", 0.0, nullptr);
    preset.setProperty ("ModuleStateData", Text ("ignored"), nullptr);
    Container().LoadFromPresetTree (preset);
    EXPECT_EQ (a->value, 0.75);
    EXPECT_EQ (b->value, 0.0);

    juce::ValueTree saved ("pd");
    Container().SaveToPresetTree (saved);
    EXPECT_EQ (saved.getNumProperties(), 2);
    EXPECT_EQ (StateText (saved), "<none>");
}
