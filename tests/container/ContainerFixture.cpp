#include "ContainerFixture.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "prefs/KXPrefs.h"

TestControl::TestControl (KXCore* c, const juce::String& controlName, bool savesToPresets)
    : KXComponent (c, this), saves (savesToPresets)
{
    SetName (controlName);
    SetDisplayName (controlName);
}

void TestControl::LoadFromPresetTree (const juce::ValueTree& tree)
{
    // Counted before the property check, so a tree without this name still counts as a load and
    // leaves the value alone.
    ++loads;
    if (sequence != nullptr)
        sequence->add ("control " + name);
    if (tree.hasProperty (name))
        value = (double) tree.getProperty (name);
}

void TestControl::SaveToPresetTree (juce::ValueTree& tree)
{
    tree.setProperty (name, value.load(), nullptr);
}

void TestControl::SetComponentValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    value = newValue;
    if (updateWidget)
        widgetValue = newValue;
    if (notifyModule)
    {
        lastHeardByModule = newValue;
        ++timesHeardByModule;
    }
}

TestButton::TestButton (KXCore* c, const juce::String& controlName)
    : KXComponent (c, this)
{
    SetName (controlName);
    SetDisplayName (controlName);
}

//==============================================================================
bool RecordingModule::Notify (ModuleComponent*, int code, int x, int y, int z, double, void*)
{
    calls.add ("notify " + juce::String (code));
    notifications.push_back ({ code, x, y, z });
    return true;
}

const void* RecordingModule::GetState (int& size)
{
    calls.add ("get state");
    size = (int) state.getSize();
    // Points into the state member, so the bytes hold only until that block changes.
    return state.getData();
}

void RecordingModule::SetState (const void* bytes, int size)
{
    calls.add ("set state " + juce::String::fromUTF8 (static_cast<const char*> (bytes), size));
}

//==============================================================================
void ContainerTest::SetUp()
{
    InstanceFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE (StartInstance());
    // Drops the start-up lines, so a test can compare the whole log.
    log.Clear();
}

void ContainerTest::TearDown()
{
    controls.clear();
    InstanceFixture::TearDown();
}

TestControl& ContainerTest::AddControl (const juce::String& controlName, int automationIndex, bool savesToPresets,
                                       juce::int64 handle)
{
    auto control = std::make_unique<TestControl> (&Core(), controlName, savesToPresets);
    // Index and handle are set before registration, so the container meets a finished control.
    control->controllerID = automationIndex;
    if (handle != 0)
        control->SetID (handle, false);
    auto& result = *control;
    // The container gets a bare pointer while the fixture's list takes ownership; moving the
    // unique_ptr leaves the object, and so the returned reference, in place.
    Container().AddKXComponent (control.get());
    controls.push_back (std::move (control));
    return result;
}

RecordingModule& ContainerTest::UseRecordingModule()
{
    Core().mModule = &module;
    return module;
}
