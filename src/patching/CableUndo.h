#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

class Cable;
class KXCore;
class KXJack;

/** One undoable cable edit: a cable plugged in, pulled out or recoloured. Each end is remembered by name (and
    position in a multi-jack), never by pointer, so the record stays valid after jacks, cables and even the module's
    panel were rebuilt; a jack that is gone makes a redo fail and an undo do nothing. Owned by the undo manager.
    Message thread. */
class CableUndo : public juce::UndoableAction
{
public:
    enum TCableUndoType
    {
        CONNECT = 0,
        DISCONNECT = 1,
        COLOUR_CHANGE = 2
    };

    static constexpr int SIZE_IN_UNITS = 48;

    /** A connect or disconnect record made after the edit was done: its first perform does nothing. */
    CableUndo (KXCore* core, TCableUndoType type, juce::int64 jackId1, juce::int64 jackId2, juce::Colour colour);
    /** A colour change of `cable` to `newColour`, applied by its first perform. */
    CableUndo (KXCore* core, TCableUndoType type, Cable* cable, juce::Colour newColour);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return SIZE_IN_UNITS; }

    KXCore* core;
    juce::String firstJackName;
    int firstJackIndex = -1;
    juce::String secondJackName;
    int secondJackIndex = -1;
    TCableUndoType type;
    juce::Colour oldColour, newColour;
    bool skipNextPerform = false;

private:
    /** The jack a record's end names now: a plain jack of that name, or the jack at the index of a multi-jack. */
    KXJack* FindJack (const juce::String& name, int index) const;
    void Remember (KXJack* jack, juce::String& name, int& index);
    /** The cable held by `a` (when it is in the manager's list), else the one held by `b`. */
    Cable* CableOf (KXJack* a, KXJack* b) const;
    /** Makes the cable between the two jacks again, without undo steps. */
    bool Reconnect (KXJack* a, KXJack* b);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableUndo)
};
