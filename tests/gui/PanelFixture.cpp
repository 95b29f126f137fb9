/*
 * Starts one instance around the test's module and pairs each knob handle from the host with the
 * record it was made from, so that tests can look up either by handle.
 */
#include "PanelFixture.h"

#include "prefs/KXPrefs.h"

#include <cstring>

RecordingKnob::RecordingKnob (const char* recordName, const char* recordDisplayName)
{
    std::strncpy (name, recordName, NAME_BYTES - 1);
    std::strncpy (displayName, recordDisplayName, NAME_BYTES - 1);
}

void RecordingKnob::ValueChanged (int, bool, bool firstChangeOfDrag, double value)
{
    ++timesHeard;
    lastHeard = value;
    // firstFlags is a plain vector, unlike the two atomics above, so just the message thread
    // appends to it.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        firstFlags.push_back (firstChangeOfDrag);
}

void PanelTest::SetUp()
{
    InstanceFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE (StartInstance (&module, 8));
    core = &Core();
    host = &Host();
}

void PanelTest::TearDown()
{
    // Controls are freed while the instance still stands, before the base teardown.
    for (auto& [handle, record] : made)
        host->ModuleComponent_FreeComponent (handle);
    InstanceFixture::TearDown();
}

KXHandle PanelTest::MakeKnob (const char* name, double minimum, double maximum, double defaultValue,
                              const char* displayName)
{
    // A deque does not move its elements when it grows at the end, so the pointers to earlier
    // records stay valid.
    auto& record = records.emplace_back (name, displayName);
    const auto handle = host->ModuleKnob_CreateKnobGUIObject (&record, minimum, maximum, defaultValue);
    made.emplace_back (handle, &record);
    return handle;
}

RecordingKnob& PanelTest::Record (KXHandle handle)
{
    for (auto& [h, record] : made)
        if (h == handle)
            return *record;
    ADD_FAILURE() << "no record for handle " << handle;
    return records.front();
}

KXKnob* PanelTest::Knob (KXHandle handle)
{
    return dynamic_cast<KXKnob*> (Container().GetKXComponent (handle).get());
}
