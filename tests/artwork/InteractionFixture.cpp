/*
 * Starts a plug-in instance around a recording module and gives tests controls wired to recording
 * records. SetUp starts the instance with `module`; AddControl then makes a record and a control,
 * links them and registers the control with the panel container. TearDown undoes this in reverse:
 * controls leave the container and die while the core lives, then the instance stops.
 */
#include "InteractionFixture.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponentMouse.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"

#include <cstring>

bool RecordingModule::Notify (ModuleComponent* target, int code, int x, int y, int z, double d, void* p)
{
    notifications.push_back ({ target, code, x, y, z, d });
    // The caller gets a pointer into menuItems, not a copy, so the vector must not change while
    // the list is in use.
    if (code == NOTIFY_MENU_ITEMS_WANTED && p != nullptr && ! menuItems.empty())
    {
        auto* list = static_cast<TModuleMenuItems*> (p);
        list->items = menuItems.data();
        list->count = (int32_t) menuItems.size();
    }
    return true;
}

void RecordingModule::SetTypedValue (ModuleComponent* record, const char* text, double value)
{
    typedValues.push_back ({ record, text, value });
    if (onTypedValue)
        onTypedValue (value);
}

TestControl::TestControl (KXCore* core, const juce::String& controlName) : KXComponent (core, this)
{
    isValueControl = true;
    SetName (controlName);
    SetDisplayName ("Cutoff " + controlName);
    setSize (40, 40);
}

void Interaction::SetUp()
{
    InstanceFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE (StartInstance (&module));
    Gui().setSize (400, 300);
}

void Interaction::TearDown()
{
    // SetUp may have failed before there was a core, so the container is touched only if one
    // exists. The second clear below covers that path.
    if (processor != nullptr && processor->GetCore() != nullptr)
    {
        Gui().GetUndoManager().clearUndoHistory();
        for (auto& control : controls)
            Container().RemoveKXComponent (control.get());
        // The controls go while their core lives: a control leaves the core's lists as it goes.
        controls.clear();
    }
    StopInstance();
    controls.clear();
    records.clear();
    InstanceFixture::TearDown();
}

GuiManager& Interaction::Gui() const
{
    return *processor->GetCore()->GetGuiManager();
}

TestControl& Interaction::AddControl (const juce::String& name, int controllerId)
{
    // Records and controls are held by unique_ptr so that the returned reference and the raw
    // moduleComponent pointer stay valid when the vectors grow.
    records.push_back (std::make_unique<RecordingRecord>());
    auto& record = *records.back();
    std::strncpy (record.name, name.toRawUTF8(), sizeof (record.name) - 1);

    controls.push_back (std::make_unique<TestControl> (&Core(), name));
    auto& control = *controls.back();
    control.moduleComponent = &record;
    control.controllerID = controllerId;
    Gui().GetContainer()->AddKXComponent (&control);
    Gui().GetContainer()->addAndMakeVisible (control);
    return control;
}
