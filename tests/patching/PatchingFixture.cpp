/*
 * Runs patching tests against an instance whose module journals the calls it receives. Setup
 * enables cables and starts the instance, tests create jacks through the host interface, and
 * synthetic mouse events go straight to a jack's handlers. Teardown undoes this in reverse.
 */
#include "PatchingFixture.h"

RecordingModule::Jack::Jack (const std::string& jackName, std::vector<std::string>& journal)
    : log (journal)
{
    // string::copy writes no terminator, so longer names are cut and the untouched last byte must
    // already be zero.
    jackName.copy (name, sizeof (name) - 1);
    jackName.copy (displayName, sizeof (displayName) - 1);
}

ModuleCable* RecordingModule::CreateCable (int type)
{
    log.push_back ("create " + std::to_string (type));
    cables.push_back (std::make_unique<Cable>());
    // The module keeps ownership; the object stays put when the vector grows.
    return cables.back().get();
}

void PatchingTest::SetUp()
{
    InstanceFixture::SetUp();
    KxpluginAudioProcessor::Configuration().hasCables = true;
    StartInstance (&module, 8);
}

void PatchingTest::TearDown()
{
    // Cables go first, then jacks, while the instance that serves the host calls still runs.
    if (processor != nullptr)
        if (auto* overlay = Container().GetCableOverlay())
            overlay->DeleteAll();
    // Counts down so that removals don't shift the indices still to visit.
    for (int i = Container().GetNumKXComponents(); --i >= 0;)
        if (auto* jack = dynamic_cast<KXJack*> (Container().GetKXComponentAt (i).get()))
            FreeJack (jack);
    StopInstance();
    KxpluginAudioProcessor::Configuration() = {};
    InstanceFixture::TearDown();
}

KXJack* PatchingTest::MakeJack (const std::string& name, JackType type, int x, int y, int size)
{
    // The host receives a raw pointer, so the record is kept here.
    records.push_back (std::make_unique<RecordingModule::Jack> (name, module.log));
    const auto handle = Host().ModuleJack_CreateJackGUIObject (records.back().get(), type);
    Host().ModuleComponent_SetSize (handle, size, size);
    Host().ModuleComponent_SetPosition (handle, x, y);
    return dynamic_cast<KXJack*> (Container().GetKXComponent (handle).get());
}

void PatchingTest::FreeJack (KXJack* jack)
{
    Host().ModuleComponent_FreeComponent (jack->id);
}

juce::MouseEvent PatchingTest::MouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                        juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // The last argument marks the event as a drag once position differs from down.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1,
                             position != down);
}

juce::Point<float> PatchingTest::CentreOf (KXJack& jack, KXJack& inCoordinatesOf)
{
    return inCoordinatesOf.getLocalPoint (&jack, jack.getLocalBounds().getCentre()).toFloat();
}

void PatchingTest::DragOnJack (KXJack& from, juce::Point<float> to)
{
    // Here `to` is in the coordinates of `from`; pressing at (10, 10) with `to` (110, 50) drags
    // through (60, 30).
    const auto down = from.getLocalBounds().getCentre().toFloat();
    from.mouseDown (MouseAt (from, down, down));
    from.mouseDrag (MouseAt (from, (down + to) * 0.5f, down));
    from.mouseDrag (MouseAt (from, to, down));
    from.mouseUp (MouseAt (from, to, down));
}
