#pragma once

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
/** Readable failures for lists of texts. */
inline void PrintTo (const StringArray& lines, std::ostream* out) { *out << "[" << lines.joinIntoString (" | ") << "]"; }
} // namespace juce

/** One event of a block, as the module would see it. */
struct Event
{
    std::vector<juce::uint8> bytes;
    int position;
    bool operator== (const Event& other) const { return bytes == other.bytes && position == other.position; }
};

inline std::vector<Event> Events (const juce::MidiBuffer& midi)
{
    std::vector<Event> result;
    for (const auto metadata : midi)
        result.push_back ({ { metadata.data, metadata.data + metadata.numBytes }, metadata.samplePosition });
    return result;
}

inline juce::MidiMessage Controller (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

/** A real instance with the project's module package, whose panel has a gain knob (automation index 0), a plain
    toggle "sine" that starts on, a radio toggle "attack_medium" and a push button "mute". */
class LearnedControls : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target));
        StartInstance();
        ASSERT_NE (Core().mModule, nullptr);
        ASSERT_NE (Control ("gain"), nullptr);
    }

    /** A new instance in place of the current one, as after a restart of the host; waits until its start-up has
        read the global mappings (or skipped them). */
    void StartInstance()
    {
        processor.reset();
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        WaitForPresetScan();
        EXPECT_TRUE (PumpMessagesUntil ([this] { return ! Core().mGlobalMappingsPending.load(); }));
    }

    void TearDown() override
    {
        processor.reset();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    KXCore& Core() { return *processor->GetCore(); }
    ControlMappingManager& Mappings() { return *Core().GetControlMappingManager(); }
    KXComponent* Control (const char* name)
    {
        return Core().GetGuiManager()->GetContainer()->GetKXComponentByName (name).get();
    }

    void Map (const char* controlName, const juce::MidiMessage& source, double min = 0.0, double max = 1.0,
              double curve = 0.0, bool isGlobal = true)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (source);
        record.controlName = controlName;
        record.controlID = Control (controlName)->id;
        record.min = min;
        record.max = max;
        record.curve = curve;
        record.isGlobal = isGlobal;
        Mappings().AddMapping (record);
    }

    /** Runs the messages, at positions 0, 1, 2 ..., through the block pass on this (the message) thread and returns
        what stays in the block. */
    std::vector<Event> Run (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& m : messages)
            midi.addEvent (m, position++);
        processor->HandleLearnedControls (midi);
        return Events (midi);
    }

    /** The same from a thread of its own, as the host's audio thread does. */
    std::vector<Event> RunOnAudioThread (std::initializer_list<juce::MidiMessage> messages)
    {
        std::vector<Event> kept;
        std::thread audio ([&] { kept = Run (messages); });
        audio.join();
        return kept;
    }

    juce::String SourceOfMapping (int index)
    {
        CorvaneMapping::MapData record;
        if (! Mappings().GetMapping (index, record) || record.message == nullptr)
            return "none";
        return record.controlName + " " + (record.isGlobal ? "global " : "")
               + juce::String::toHexString (record.message->getRawData(), record.message->getRawDataSize(), 0);
    }

    /** Every mapping in list order: control, kind, scope, source, range and curve. */
    juce::StringArray Listing()
    {
        juce::StringArray lines;
        CorvaneMapping::MapData record;
        for (int i = 0; Mappings().GetMapping (i, record); ++i)
        {
            juce::String source = "-";
            if (record.message != nullptr)
                source = juce::String::toHexString (record.message->getRawData(), record.message->getRawDataSize(), 0);
            else if (record.controlType == MAP_TYPE_KEYBOARD)
                source = "key " + juce::String (record.keycode);
            lines.add (record.controlName + " type " + juce::String (record.controlType)
                       + (record.isGlobal ? " global " : " preset ") + source + " " + juce::String (record.min) + ".."
                       + juce::String (record.max) + " curve " + juce::String (record.curve));
        }
        return lines;
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};
