/*
 * Builds plug-in instances for the service tests and records what the host tells their modules.
 * Each new instance is created through the plug-in factory, waits for the preset scan, gets its
 * host and only then its recording module. Controls made for a test are remembered per instance,
 * and teardown undoes all this backwards: controls, module pointer, processor. Once the instances
 * are gone, the preferences must be gone too before the home is removed.
 */
#include "ServicesFixture.h"

#include "prefs/KXPrefs.h"

#include <cstring>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

bool RecordingModule::Notify (ModuleComponent*, int code, int, int, int, double d, void* p)
{
    Notice notice { code, d, {} };
    // What p points at depends on the code: one text for these two, an array of two texts for
    // entered text. The texts are copied, so a notice stays readable after the call.
    if ((code == NOTIFY_QUESTION_ANSWERED || code == NOTIFY_FILE_DROPPED) && p != nullptr)
        notice.texts.add (juce::String::fromUTF8 (static_cast<const char*> (p)));
    if (code == NOTIFY_TEXT_ENTERED && p != nullptr)
    {
        auto** texts = static_cast<const char**> (p);
        notice.texts.add (juce::String::fromUTF8 (texts[0]));
        notice.texts.add (juce::String::fromUTF8 (texts[1]));
    }
    notices.push_back (notice);
    return true;
}

void RecordingModule::OnUndo (const char* id, const void* data, double value)
{
    UndoCall call { juce::String::fromUTF8 (id), data != nullptr, {}, value };
    if (data != nullptr && undoDataBytes > 0)
        call.data.append (data, (size_t) undoDataBytes);
    // Recorded before the callback runs, so that callback already finds this call in the list.
    undoCalls.push_back (call);
    if (duringUndo)
        duringUndo();
}

int RecordingModule::Count (int code) const
{
    int count = 0;
    for (auto& notice : notices)
        count += notice.code == code ? 1 : 0;
    return count;
}

//==============================================================================
void ServicesTest::SetUp()
{
    TempHome::SetUp();
    AddInstance();
}

void ServicesTest::TearDown()
{
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
    {
        auto& instance = **it;
        for (auto handle = instance.made.rbegin(); handle != instance.made.rend(); ++handle)
            instance.host->ModuleComponent_FreeComponent (*handle);
        // The core only borrows the module, a member of the instance, so the pointer is cleared
        // before the processor is destroyed.
        instance.core->mModule = nullptr;
        instance.processor.reset();
    }
    instances.clear();
    ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
    TempHome::TearDown();
}

ServicesTest::Instance& ServicesTest::AddInstance()
{
    auto& instance = *instances.emplace_back (std::make_unique<Instance>());
    instance.processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    WaitForPresetScan();
    instance.core = instance.processor->GetCore();
    EXPECT_TRUE (instance.core->CreateHost (8));
    instance.host = instance.core->GetHost();
    instance.core->mModule = &instance.module;
    return instance;
}

KXHandle ServicesTest::MakeKnob (Instance& instance, const char* name)
{
    // The record's address goes to the host, and a deque keeps it valid when more records are
    // added; a vector could move them.
    auto& record = knobRecords.emplace_back();
    std::strncpy (record.name, name, ModuleComponent::NAME_BYTES - 1);
    const auto handle = instance.host->ModuleKnob_CreateKnobGUIObject (&record, 0.0, 1.0, 0.0);
    instance.made.push_back (handle);
    return handle;
}

KXHandle ServicesTest::MakeGroup (Instance& instance, const char* name)
{
    auto& record = groupRecords.emplace_back();
    std::strncpy (record.name, name, ModuleComponent::NAME_BYTES - 1);
    const auto handle = instance.host->ModuleComponentContainer_CreateComponentContainerGUIObject (&record);
    instance.made.push_back (handle);
    return handle;
}

KXComponent* ServicesTest::Component (Instance& instance, KXHandle handle)
{
    return instance.Panel().GetKXComponent (handle).get();
}
