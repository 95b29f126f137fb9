#pragma once

#include <juce_data_structures/juce_data_structures.h>

class KXCore;
class KXJack;
class KXMultiJack;

/** One undoable change of a multi-jack's jacks: a jack added because every jack had a cable, or removed because
    too many were free. It finds the multi-jack again by name and the jack by handle; a re-created jack gets its old
    handle and index back, so cable records that name the multi-jack and index find it. Owned by the undo manager.
    Message thread. */
class MultiJackUndo : public juce::UndoableAction
{
public:
    enum TMultiJackUndoType
    {
        ADD_JACK = 0,
        REMOVE_JACK = 1,
        NOTHING = 2
    };

    static constexpr int SIZE_IN_UNITS = 32;

    /** `jack` sits in a multi-jack; the change has been made (add) or is about to be (remove). */
    MultiJackUndo (KXCore* core, TMultiJackUndoType kind, KXJack* jack);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return SIZE_IN_UNITS; }

    KXCore* core;
    TMultiJackUndoType kind;
    juce::String multiJackName;
    int index = -1;
    juce::int64 jackHandle = 0;
    bool firstPerform = true;

private:
    KXMultiJack* FindMultiJack() const;
    bool Recreate (KXMultiJack& multiJack);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiJackUndo)
};
