/*
 * Runs the plugin's real processor in a temporary home and lets tests change its sound and read it
 * back. The package and the factory presets are installed before the first instance starts, which
 * then has to have its module loaded. One helper sets a known gain, MPE assignment and MIDI
 * mapping, and another writes that state out as text, so two states can be compared as strings.
 */
#include "PresetInstanceFixture.h"

#include "core/interface/KXModule.h"
#include "prefs/KXPrefs.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

void PresetInstanceTest::SetUp()
{
    TempHome::SetUp();
    ASSERT_TRUE (InstallBuiltPackage());
    ASSERT_TRUE (InstallFactoryPresets());
    StartInstance();
    ASSERT_NE (Core().mModule, nullptr) << "the project's module did not load";
}

void PresetInstanceTest::TearDown()
{
    // The instance has to go before the check, which expects the preferences to have gone with it.
    processor.reset();
    EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
    TempHome::TearDown();
}

void PresetInstanceTest::StartInstance()
{
    // Destroys the old instance first. Passing the new one straight to reset would build it while
    // the old one still exists, and the two would overlap.
    processor.reset();
    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    WaitForPresetScan();
    Deliver();
}

void PresetInstanceTest::Deliver()
{
    EXPECT_TRUE (PumpPendingMessages());
}

juce::MemoryBlock PresetInstanceTest::ModuleState()
{
    int size = 0;
    const void* bytes = Core().mModule.load()->GetState (size);
    // The bytes are copied into the block. A null pointer or a size of zero or less gives an empty
    // block.
    return bytes != nullptr && size > 0 ? juce::MemoryBlock (bytes, (size_t) size) : juce::MemoryBlock();
}

void PresetInstanceTest::SetValue (const char* name, double value)
{
    auto* control = Control (name);
    ASSERT_NE (control, nullptr) << name;
    control->SetComponentValue (value, true, true, false);
}

juce::String PresetInstanceTest::Sound()
{
    juce::StringArray lines;
    // Three decimals are kept, so 0.3 reads "0.300" and a smaller difference does not show.
    lines.add ("gain " + juce::String (Control ("gain")->GetComponentValue(), 3));
    lines.add ("module " + ModuleState().toBase64Encoding());
    for (int i = 0; i < MPE().NumMappings(); ++i)
    {
        TMPEMapping mapping;
        MPE().GetItem (i, mapping);
        lines.add ("mpe " + mapping.controlName + " " + juce::String (mapping.paramType) + " "
                   + juce::String (mapping.min) + ".." + juce::String (mapping.max) + " curve "
                   + juce::String (mapping.curve) + (mapping.component != nullptr ? " bound" : " unbound"));
    }
    lines.add ("pitch " + juce::String (MPE().GetPitchBendRange()) + (MPE().usesPitchBend ? " on" : " off"));
    CorvaneMapping::MapData record;
    // Runs until no mapping is found at the index; a mapping without a MIDI message is written
    // with "-".
    for (int i = 0; Mappings().GetMapping (i, record); ++i)
        lines.add ("mapping " + record.controlName + (record.isGlobal ? " global " : " preset ")
                   + juce::String (record.controlType) + " "
                   + (record.message != nullptr ? juce::String (record.message->getControllerNumber()) : "-"));
    return lines.joinIntoString ("\n");
}

void PresetInstanceTest::MakeSound()
{
    SetValue ("gain", 0.3);
    auto* tone = Control ("tone");
    ASSERT_NE (tone, nullptr);
    TMPEMapping mapping;
    mapping.controlName = "tone";
    mapping.paramType = MPE_PARAM_Y;
    mapping.min = 0.25;
    mapping.max = 0.75;
    mapping.curve = 0.5f;
    MPE().AddOrUpdateMapping (tone, mapping, false);
    MPE().SetPitchBendRange (24, false, false);

    CorvaneMapping::MapData record;
    record.controlType = MAP_TYPE_MIDI;
    // Channel 1, controller 20, value 0; the text form shows only the controller number.
    record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, 20, 0));
    record.controlName = "sine";
    record.controlID = Control ("sine")->id;
    record.isGlobal = false;
    Mappings().AddMapping (record);
}

TPresetStruct PresetInstanceTest::NewRecord (const juce::String& category, const juce::String& name)
{
    TPresetStruct record;
    record.collection = "User Presets";
    record.category = category;
    record.name = record.displayName = name;
    // A fresh id on each call keeps two records apart even when their category and name are the
    // same.
    record.id = juce::Uuid().toString();
    record.presetType = 2;
    record.keywords = "test words";
    record.location = Presets().GetFilePathForSave (record.collection, category, name, true);
    return record;
}
