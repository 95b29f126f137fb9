#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

/** The first mapping of a made list: the gain knob on this controller of channel 1, over this part of its range.
    No other mapping of the list takes the controller, so playing it drives the gain knob alone. */
constexpr int MANY_MAPPINGS_GAIN_CONTROLLER = 7;
/** Every other controller on every channel: the sources one control takes in a made list before the next's. */
constexpr int SOURCES_PER_CONTROL = 127 * 16;
constexpr double MANY_MAPPINGS_GAIN_MIN = 0.25, MANY_MAPPINGS_GAIN_MAX = 0.75;

/** One learnt controller mapping as a state or the global mappings file holds it, as child `tag`: `control` on
    `source`, over min..max of its range, with no curve. */
inline juce::ValueTree SavedMapping (const juce::String& tag, const juce::String& control, const juce::MidiMessage& source,
                                     double min, double max, bool global)
{
    juce::ValueTree child (tag);
    child.setProperty ("controlName", control, nullptr);
    child.setProperty ("controller_min", min, nullptr);
    child.setProperty ("controller_max", max, nullptr);
    child.setProperty ("controlType", 1, nullptr);
    child.setProperty ("curve", 0.0, nullptr);
    child.setProperty ("isGlobal", global, nullptr);
    child.setProperty ("data", juce::MemoryBlock (source.getRawData(), (size_t) source.getRawDataSize()), nullptr);
    return child;
}

/** A "mappings" tree of `count` learnt controller mappings as a state holds them: first the gain knob's (the
    preset's own), then every source of one of `controls` (names other than "gain") after another, every other one
    global. No mapping's bytes come twice for a control (past the controls' sources the controller value differs),
    so a restore keeps every global one. */
inline juce::ValueTree ManyMappings (const juce::StringArray& controls, int count)
{
    juce::ValueTree mappings ("mappings");
    const auto add = [&mappings] (const juce::String& control, const juce::MidiMessage& source, double min, double max,
                                  bool global) {
        mappings.appendChild (SavedMapping ("c_" + juce::String (mappings.getNumChildren()), control, source, min, max,
                                            global),
                              nullptr);
    };
    add ("gain", juce::MidiMessage::controllerEvent (1, MANY_MAPPINGS_GAIN_CONTROLLER, 0), MANY_MAPPINGS_GAIN_MIN,
         MANY_MAPPINGS_GAIN_MAX, false);
    for (int i = 1; i < count && ! controls.isEmpty(); ++i)
    {
        const int number = i % 127 < MANY_MAPPINGS_GAIN_CONTROLLER ? i % 127 : i % 127 + 1;
        const int channel = 1 + (i / 127) % 16;
        const int value = (i / (SOURCES_PER_CONTROL * controls.size())) % 128;
        add (controls[(i / SOURCES_PER_CONTROL) % controls.size()],
             juce::MidiMessage::controllerEvent (channel, number, value), 0.0, 1.0, i % 2 == 0);
    }
    return mappings;
}

/** The normalised value the gain knob takes from its made mapping for a controller value. */
inline double ManyMappingsGainValue (int controllerValue)
{
    return MANY_MAPPINGS_GAIN_MIN + (MANY_MAPPINGS_GAIN_MAX - MANY_MAPPINGS_GAIN_MIN) * controllerValue / 127.0;
}

/** The controls whose values a saved panel ("pd") holds, by name, but the gain knob. Left out: the module's own
    state block, and the parts of a control's own state (a curve's points), named after it with a dot. */
inline juce::StringArray ControlsSavedIn (const juce::ValueTree& panel)
{
    juce::StringArray controls;
    for (int i = 0; i < panel.getNumProperties(); ++i)
        if (const auto name = panel.getPropertyName (i).toString();
            name != "gain" && name != "ModuleStateData" && ! name.containsChar ('.'))
            controls.add (name);
    return controls;
}

/** The state `tree` (a plug-in state) with its preset's mappings replaced by `mappings`. */
inline juce::ValueTree WithMappings (juce::ValueTree tree, const juce::ValueTree& mappings)
{
    auto preset = tree.getOrCreateChildWithName ("pt", nullptr);
    preset.removeChild (preset.getChildWithName ("mappings"), nullptr);
    preset.appendChild (mappings.createCopy(), nullptr);
    return tree;
}
