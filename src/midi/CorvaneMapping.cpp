/*
 * Answers the questions asked of one learned mapping: whether an incoming message is its source,
 * how it reads in the table, and how it sorts. The record in `data` is the truth, and `sourceKey`
 * is derived from it, so a change of kind or message must be followed by a refresh. MappingSources
 * decides which class a message belongs to, and the matching and display methods branch on that.
 * Display names and sorting reach through the core to the panel and the manager, and cope with
 * either being absent.
 */
#include "midi/CorvaneMapping.h"

#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"

#include <iterator>

namespace
{
// Octave given to note 60, so 60 reads C4 and 69 reads A4.
constexpr int MIDDLE_C_OCTAVE = 4;

/** Message bytes, or none, compared by content. */
bool SameMessage (const juce::MidiMessage* a, const juce::MidiMessage* b)
{
    // Two absent messages are equal, one absent is not; past this line both pointers can be
    // followed.
    if (a == nullptr || b == nullptr)
        return a == b;
    // Equal sizes come first so that memcmp stays inside both messages. The status byte counts
    // here, so the same controller on two channels differs, unlike in HasMapping.
    return a->getRawDataSize() == b->getRawDataSize()
           && std::memcmp (a->getRawData(), b->getRawData(), (size_t) a->getRawDataSize()) == 0;
}
} // namespace

//==============================================================================
CorvaneMapping::MapData::MapData (const MapData& other)
{
    *this = other;
}

CorvaneMapping::MapData& CorvaneMapping::MapData::operator= (const MapData& other)
{
    if (this == &other)
        return *this;
    CopyAllButMessage (other);
    // A message already held is overwritten in place: a short MIDI message then costs no allocation.
    if (other.message == nullptr)
        message.reset();
    else if (message != nullptr)
        *message = *other.message;
    else
        message = std::make_unique<juce::MidiMessage> (*other.message);
    return *this;
}

// The copy constructor and the copy assignment both rely on this list, so a field added to MapData
// must be added here or copies lose it.
void CorvaneMapping::MapData::CopyAllButMessage (const MapData& other)
{
    controlType = other.controlType;
    keycode = other.keycode;
    perfControllerName = other.perfControllerName;
    isGlobal = other.isGlobal;
    controlName = other.controlName;
    controlID = other.controlID;
    min = other.min;
    max = other.max;
    curve = other.curve;
}

// Range, curve, the global flag and `controlID` are left out: two mappings that differ only in
// their minimum count as the same.
bool CorvaneMapping::MapData::HasSameSourceAndControl (const MapData& other) const
{
    if (controlType != other.controlType || controlName != other.controlName)
        return false;
    switch (controlType)
    {
        case MAP_TYPE_MIDI:     return SameMessage (message.get(), other.message.get());
        case MAP_TYPE_KEYBOARD: return keycode == other.keycode;
        case MAP_TYPE_PERFORM:  return perfControllerName == other.perfControllerName;
        // The remaining kinds carry no source to compare, so the control name alone decides.
        default:                return true;
    }
}

CorvaneMapping::CorvaneMapping (KXCore* owner)
    : core (owner)
{
}

// Delegating gives the copy a fresh `live` and a `learntAt` of 0. The key is copied, not worked
// out again, so it is as current as the original's.
CorvaneMapping::CorvaneMapping (const CorvaneMapping& other) : CorvaneMapping (other.core)
{
    data = other.data;
    sourceKey = other.sourceKey;
}

void CorvaneMapping::SetMessage (const juce::MidiMessage* newMessage)
{
    if (newMessage == nullptr)
        data.message.reset();
    else if (data.message != nullptr)
        *data.message = *newMessage;
    else
        data.message = std::make_unique<juce::MidiMessage> (*newMessage);
    // The key is made from the message, so a stale one would let the quick comparison pass over
    // the new source.
    RefreshSourceKey();
}

void CorvaneMapping::RefreshSourceKey()
{
    // The kind counts as well as the message: a message held by a keyboard mapping still gives -1.
    // SetMessage leaves the kind alone, so set `controlType` first or refresh again afterwards.
    sourceKey = data.controlType == MAP_TYPE_MIDI && data.message != nullptr ? MappingSources::SourceKey (*data.message)
                                                                              : -1;
}

bool CorvaneMapping::HasMapping (const juce::MidiMessage& incoming) const
{
    using namespace MappingSources;
    if (data.controlType != MAP_TYPE_MIDI || data.message == nullptr)
        return false;
    const auto& stored = *data.message;

    // Each branch returns, so the first class that fits the incoming message settles the answer. A
    // stored controller 7 matches an incoming controller 7 whatever its value.
    if (IsNote (incoming))
        return IsNote (stored) && SecondByte (stored) == SecondByte (incoming);
    if (IsController (incoming))
        return IsController (stored) && SecondByte (stored) == SecondByte (incoming);
    // A machine-control message runs F0 7F, device, 06, command, F7, so index 4 is the command and
    // the device number is not compared. Reading it depends on both messages having passed
    // IsMachineControl.
    if (IsMachineControl (incoming))
        return IsMachineControl (stored) && stored.getRawData()[4] == incoming.getRawData()[4];
    if (IsPressure (incoming))
        return IsPressure (stored);
    // A learnt start, continue or stop answers the same byte again.
    if (IsTransport (incoming))
        return IsTransport (stored) && stored.getRawData()[0] == incoming.getRawData()[0];
    return false;
}

juce::String CorvaneMapping::GetTypeString() const
{
    using namespace MappingSources;
    // Translated when shown, not for each mapping made: a restore makes tens of thousands of them.
    static const char* const typeNames[] = { "MIDI", "Keyboard", "Perform", "Param" };
    // Kinds count from 1 and the array from 0: MAP_TYPE_PERFORM, 3, reads index 2. MAP_TYPE_NONE
    // becomes -1 and is turned away, as is a number above 4.
    if (! juce::isPositiveAndBelow (data.controlType - 1, (int) std::size (typeNames)))
        return {};
    auto text = juce::translate (typeNames[data.controlType - 1]);
    if (data.controlType != MAP_TYPE_MIDI || data.message == nullptr)
        return text;

    const auto& m = *data.message;
    if (IsNote (m))                 return text + " " + juce::translate ("Note");
    if (IsController (m))           return text + " " + juce::translate ("CC");
    if (IsMachineControl (m))       return text + " " + juce::translate ("MMC");
    if (IsPressure (m))             return text + " " + juce::translate ("Pressure");
    return text;
}

juce::String CorvaneMapping::GetDataDisplayString (bool shortForm) const
{
    using namespace MappingSources;
    switch (data.controlType)
    {
        case MAP_TYPE_PERFORM:
            return data.perfControllerName;
        case MAP_TYPE_KEYBOARD:
            return juce::KeyPress (data.keycode).getTextDescription();
        case MAP_TYPE_MIDI:
            break;
        default:
            return {};
    }
    if (data.message == nullptr)
        return {};

    const auto& m = *data.message;
    if (IsNote (m))
        return juce::MidiMessage::getMidiNoteName (SecondByte (m), true, true, MIDDLE_C_OCTAVE);
    if (IsController (m))
    {
        const int number = SecondByte (m);
        const juce::String controllerName (juce::MidiMessage::getControllerName (number));
        // A controller that JUCE has no name for shows its bare number in the long form too.
        if (shortForm || controllerName.isEmpty())
            return juce::String (number);
        return juce::String (number) + " (" + controllerName + ")";
    }
    if (IsPressure (m))
        return "Pressure";
    if (IsMachineControl (m))
        return GetMMCString (m.getRawData()[4]);
    // Reached by messages outside the four classes above, such as a learned start or stop.
    return m.getDescription();
}

juce::String CorvaneMapping::GetMMCString (int command)
{
    switch (command)
    {
        case 1: return "Stop";
        case 2: return "Play";
        case 3: return "Deferred Play";
        case 4: return "Fast Forward";
        case 5: return "Rewind";
        case 6: return "Record Start";
        case 7: return "Record Stop";
        case 9: return "Pause";
        default: return {};
    }
}

juce::String CorvaneMapping::DisplayName() const
{
    // The view is checked before the container is asked for, and without either the name is empty.
    auto* container = core != nullptr && core->GetView() != nullptr ? core->GetContainer() : nullptr;
    if (container == nullptr)
        return {};
    if (auto control = container->GetKXComponentByName (data.controlName))
        return control->displayName;
    return {};
}

int CorvaneMapping::CompareAgainst (const CorvaneMapping& other) const
{
    auto* manager = core != nullptr ? core->GetControlMappingManager() : nullptr;
    // Column and direction are read afresh for each comparison, so they must not change during a
    // sort or the order contradicts itself.
    const int column = manager != nullptr ? manager->sortColumnId : 0;
    const bool forwards = manager == nullptr || manager->sortForwards;

    // -1 when `thisFirst`, 1 when `otherFirst`, 0 when neither.
    const auto order = [] (bool thisFirst, bool otherFirst) { return thisFirst ? -1 : (otherFirst ? 1 : 0); };
    switch (column)
    {
        case ControlMappingManager::COLUMN_PRESET:
            // Forwards puts preset mappings ahead of global ones; two of the same sort give 0 and
            // keep their places in the stable sort.
            return forwards ? order (! data.isGlobal && other.data.isGlobal, data.isGlobal && ! other.data.isGlobal)
                            : order (data.isGlobal && ! other.data.isGlobal, ! data.isGlobal && other.data.isGlobal);
        case ControlMappingManager::COLUMN_MIN:
            // Forwards lists the larger minimum first: 0.8 against 0.2 gives -1. The maximum
            // column does the same.
            return forwards ? order (data.min > other.data.min, data.min < other.data.min)
                            : order (data.min < other.data.min, data.min > other.data.min);
        case ControlMappingManager::COLUMN_MAX:
            return forwards ? order (data.max > other.data.max, data.max < other.data.max)
                            : order (data.max < other.data.max, data.max > other.data.max);
        case ControlMappingManager::COLUMN_CURVE:
            // The curve runs the other way from the two columns above: forwards lists the smaller
            // value first.
            return forwards ? order (data.curve < other.data.curve, data.curve > other.data.curve)
                            : order (data.curve > other.data.curve, data.curve < other.data.curve);
        default:
            break;
    }
    // Other columns compare the text their cells show, ignoring case, so "Cutoff" and "cutoff"
    // tie.
    const int texts = ControlMappingManager::getCellText (*this, column)
                          .compareIgnoreCase (ControlMappingManager::getCellText (other, column));
    // Only the sign of the comparison is kept. "Volume" against "Cutoff" gives 1, which forwards
    // turns into -1, so "Volume" comes first.
    const int sign = texts < 0 ? -1 : (texts > 0 ? 1 : 0);
    // Forwards puts the later text first.
    return forwards ? -sign : sign;
}
