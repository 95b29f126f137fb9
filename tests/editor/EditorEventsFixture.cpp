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
    ASSERT_TRUE (InstallBuiltPackage());
    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    WaitForPresetScan();
    core = processor->GetCore();
    ASSERT_NE (core, nullptr);
    ASSERT_NE (core->mModule, nullptr) << "the project's module did not load";
    // Start-up's own change messages are delivered before a test begins.
    DeliverChangeMessages();
}

void EditorEvents::TearDown()
{
    processor.reset();
    EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
    TempHome::TearDown();
}

void EditorEvents::MakePresetCategory (int count)
{
    const auto folder = home.getChildFile ("presets");
    ASSERT_TRUE (folder.createDirectory());
    PresetManager::Category category;
    category.name = "Test";
    for (int i = 0; i < count; ++i)
    {
        TPresetStruct record;
        record.name = record.displayName = "Preset " + juce::String (i);
        record.id = "id-" + juce::String (i);
        record.category = category.name;
        record.location = folder.getChildFile (record.name + ".qz731preset").getFullPathName();
        ASSERT_TRUE (Presets().SavePreset (record, true));
        category.presets.add (record);
    }
    presets = category.presets;
    Presets().mCategories = { category };
    Presets().mCurrentCategory = 0;
    Presets().mCurrentPreset = -1;
    Presets().mCurrentPresetRecord = TPresetStruct();
    DeliverChangeMessages();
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
    undo.beginNewTransaction();
    undo.perform (new NoChange());
    DeliverChangeMessages();
}

void EditorEvents::DeliverChangeMessages()
{
    Gui().GetUndoManager().dispatchPendingMessages();
    Presets().dispatchPendingMessages();
}
