#pragma once

// What the tests of a host's state calls during changes of the whole instance share.

#include "PresetInstanceFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

/** Values alike: numbers as the value models keep them (in single precision), everything else exactly. */
inline bool Alike (const juce::var& a, const juce::var& b)
{
    if ((a.isDouble() || a.isInt()) && (b.isDouble() || b.isInt()))
        return std::abs ((double) a - (double) b) < 1.0e-6;
    return a == b;
}

/** Trees alike: the same type, properties alike and children alike, in order. */
inline bool AlikeTrees (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
        || a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumProperties(); ++i)
        if (const auto name = a.getPropertyName (i); ! b.hasProperty (name) || ! Alike (a[name], b[name]))
            return false;
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! AlikeTrees (a.getChild (i), b.getChild (i)))
            return false;
    return true;
}

/** Saves on a host's thread of its own, one after the other, until stopped; keeps every state it got. */
class SavingHostThread
{
public:
    explicit SavingHostThread (juce::AudioProcessor& p) : processor (p), thread ([this] { Run(); }) {}
    ~SavingHostThread() { Stop(); }

    /** Stops the thread and gives the states it saved, read back as a host reads them. */
    std::vector<juce::ValueTree> Stop()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        std::vector<juce::ValueTree> states;
        for (const auto& chunk : chunks)
            states.push_back (juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()));
        return states;
    }

    /** Saves made so far. */
    std::atomic<int> saves { 0 };

private:
    void Run()
    {
        while (! stop)
        {
            juce::MemoryBlock chunk;
            processor.getStateInformation (chunk);
            chunks.push_back (std::move (chunk));
            ++saves;
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::vector<juce::MemoryBlock> chunks;
    std::thread thread;
};

/** The panel ("pd") of a saved state. */
inline juce::ValueTree PanelOf (const juce::ValueTree& state)
{
    return state.getChildWithName ("pt").getChildWithName ("pd");
}

/** An instance whose host saves and restores on threads of their own while the instance changes wholesale. */
class HostStateTest : public PresetInstanceTest
{
protected:
    /** Learns controller `cc` on channel 1 for the control named `control`, as a preset's own mapping. */
    void MapController (int cc, const char* control)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, cc, 0));
        record.controlName = control;
        record.controlID = Control (control)->id;
        Mappings().AddMapping (record);
    }

    /** Two user presets that differ in two knobs (gain 0.2 and tone 0.8, then the other way round) and so in the
        module's own state; gives their files, in that order. */
    std::vector<juce::String> SaveTwoSounds()
    {
        std::vector<juce::String> files;
        for (const double value : { 0.2, 0.8 })
        {
            SetValue ("gain", value);
            SetValue ("tone", 1.0 - value);
            auto record = NewRecord ("Tests", "Sound " + juce::String (value));
            EXPECT_TRUE (Presets().SavePreset (record, true));
            files.push_back (record.location);
        }
        return files;
    }

    /** Makes one of two sounds that differ in every part a save holds, and gives the state a host saves of it:
        every control's value (gain, tone, octave, sine), the member of the attack radio group that is on, the module's
        own state, the preset's mapping and the preset record. */
    juce::MemoryBlock MakeOneOfTwoStates (int which)
    {
        const bool first = which == 0;
        SetValue ("gain", first ? 0.6 : 3.1);
        SetValue ("tone", first ? 0.15 : 0.85);
        SetValue ("octave", first ? 0.0 : 2.0);
        SetValue ("sine", first ? 1.0 : 0.0);
        SetValue (first ? "attack_fast" : "attack_slow", 1.0);
        Mappings().ClearMappings (false);
        MapController (first ? 21 : 22, first ? "gain" : "tone");
        const auto name = juce::String (first ? "First" : "Second");
        Presets().mCurrentPresetRecord.displayName = name;
        Presets().mCurrentPresetRecord.name = name;
        Deliver();
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return chunk;
    }
};
