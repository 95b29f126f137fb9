#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;

/** MIDI learn: the table of learned controller mappings, with its lock. Also the editor window's key listener. */
class ControlMappingManager : public juce::TableListBoxModel,
                              public juce::KeyListener
{
public:
    explicit ControlMappingManager (KXCore* core);
    ~ControlMappingManager() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    /** The texts of the mapping types, translated. */
    static juce::StringArray MappingTypeNames();

    /** Guards the mapping table; the audio thread takes it for each MIDI event. */
    juce::CriticalSection mLock;

private:
    KXCore* mCore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};
