/*
 * Builds a full plugin instance in a temporary home before each test, takes it apart afterwards,
 * and gives tests helpers for presets, message boxes and undo steps. Set-up installs the module
 * package before it makes the processor, then waits for the preset scan and delivers start-up's
 * messages, so a test begins quiet. The preset and undo helpers deliver waiting change messages
 * themselves, so their effects can be checked on the next line.
 */
#include "EditorEventsFixture.h"

#include "prefs/KXPrefs.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** An undo step that changes nothing. */
struct NoChange : juce::UndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return true; }
};
} // namespace

void EditorEvents::SetUp()
{
    TempHome::SetUp();
    PrepareHome();
    ASSERT_TRUE (InstallBuiltPackage());
    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    WaitForPresetScan();
    core = processor->GetCore();
    ASSERT_NE (core, nullptr);
    ASSERT_NE (core->mModule.load(), nullptr) << "the project's module did not load";
    // Start-up's own change messages are delivered before a test begins.
    DeliverChangeMessages();
}

void EditorEvents::TearDown()
{
    // The instance must go before the preferences are checked, since a living one would still hold
    // them.
    processor.reset();
    EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
    TempHome::TearDown();
}

void EditorEvents::MakePresetCategory (int count)
{
    for (int i = 0; i < count; ++i)
    {
        TPresetStruct record;
        record.collection = "User Presets";
        record.category = "Test";
        record.name = record.displayName = "Preset " + juce::String (i);
        record.id = "id-" + juce::String (i);
        record.presetType = 2;
        record.location = Presets().GetFilePathForSave (record.collection, record.category, record.name, false);
        ASSERT_TRUE (Presets().SavePreset (record, true));
    }
    // The category stays selected through the rebuilds that the database's messages bring.
    Presets().SetCategory ("Test");
    presets = Presets().mCategories[(size_t) Presets().mCurrentCategory].presets;
    ASSERT_EQ (presets.size(), count);
    Presets().mCurrentPreset = -1;
    Presets().mCurrentPresetRecord = TPresetStruct();
    DeliverChangeMessages();
    // Cleared after the delivery, as the delivered messages can set or use up these flags.
    core->mPresetModified = false;
    core->mSkipNextUndoChange = false;
}

bool EditorEvents::IsOpen (juce::Component* dialog)
{
    // A closed frame leaves its parent.
    return dialog != nullptr && dialog->isVisible() && dialog->getParentComponent() != nullptr;
}

void EditorEvents::Answer (int result)
{
    // A button carries its result as the digits ending its component id; JUCE reads an id without
    // digits as 0.
    for (auto* button : Box().buttons)
        if (button->isVisible() && button->getComponentID().getTrailingIntValue() == result)
        {
            Box().buttonClicked (button);
            return;
        }
    ADD_FAILURE() << "no visible button answers " << result;
}

juce::String EditorEvents::ShownBoxId()
{
    auto* dialog = Box().GetDialog();
    return IsOpen (dialog) ? dialog->GetDialogID() : juce::String();
}

bool EditorEvents::SaveWindowShows()
{
    return IsOpen (Gui().GetSaveWindowDialog());
}

void EditorEvents::PerformUndoStep()
{
    auto& undo = Gui().GetUndoManager();
    // Without a new transaction JUCE would add the action to the current one, and two calls would
    // make a single undo step.
    undo.beginNewTransaction();
    undo.perform (new NoChange());
    DeliverChangeMessages();
}

void EditorEvents::DeliverChangeMessages()
{
    // A listed load completes asynchronously; until then the manager refuses the next one.
    if (Presets().bLoadingPreset)
    {
        EXPECT_TRUE (PumpMessagesUntil ([this] { return ! Presets().bLoadingPreset; }));
    }
    Gui().GetUndoManager().dispatchPendingMessages();
    Presets().dispatchPendingMessages();
}
