#pragma once

#include <juce_data_structures/juce_data_structures.h>

class KXCore;
class KXComponent;

/** One undoable change of one control's value. It finds its control again by name, so a step survives the control
    being freed and made again under the same name, and does nothing while no control bears the name. Message thread,
    with the GUI manager's undo manager. */
class KXComponentUndo : public juce::UndoableAction
{
public:
    static constexpr int SIZE_IN_UNITS = 40;

    /** Creators whose gesture already applied `newValue` pass true for `skipFirstPerform`. */
    KXComponentUndo (KXCore* core, KXComponent* component, double oldValue, double newValue, bool skipFirstPerform);

    /** Sets the new value on the named control, telling the module; always answers true. */
    bool perform() override;

    /** Sets the old value on the named control, telling the module; always answers true. */
    bool undo() override;

    int getSizeInUnits() override { return SIZE_IN_UNITS; }

private:
    void Apply (double value) const;

    KXCore* core;
    juce::String componentName;
    double oldValue, newValue;
    bool skipNextPerform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXComponentUndo)
};
