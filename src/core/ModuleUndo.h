#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class KXCore;

/** One undo step made at the module's request and kept in the GUI manager's undo history. Undoing hands the old
    value (and old data) back to the module through its undo operation, redoing the new ones. The module has made
    the change already when it creates the step, so the history's first `perform` does nothing. Message thread. */
class ModuleUndo : public juce::UndoableAction
{
public:
    /** Units one step costs in the history. */
    static constexpr int SIZE_IN_UNITS = 672;

    /** A step of values without data. */
    ModuleUndo (KXCore* core, const juce::String& id, double oldValue, double newValue);

    /** A step of data: copies `oldSize` bytes of `oldData` and `newSize` bytes of `newData` (none for a null
        pointer or a size below 1); the values are 0.0. */
    ModuleUndo (KXCore* core, const juce::String& id, const void* oldData, int oldSize, const void* newData,
                int newSize);

    /** The first call only clears the skip mark; later ones hand the new value and data to the module. */
    bool perform() override;
    /** Hands the old value and data to the module. */
    bool undo() override;
    int getSizeInUnits() override { return SIZE_IN_UNITS; }

private:
    /** Calls module operation 10 when the core holds a module object. */
    void SendToModule (const juce::HeapBlock<char>& data, double value) const;

    KXCore* core;
    double oldValue = 0.0;
    juce::HeapBlock<char> oldData;
    double newValue = 0.0;
    juce::HeapBlock<char> newData;
    juce::String id;
    bool skipNextPerform = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleUndo)
};
