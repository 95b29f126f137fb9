#include "midi/ControlMappingManager.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "controls/KXToggle.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "midi/AutomationParam.h"
#include "prefs/KXPrefs.h"

#include <cmath>
#include <utility>

namespace
{
constexpr int MIDDLE_C_OCTAVE = 4;
constexpr int OVERLAY_MAX_LINES = 3;
constexpr int BADGE_MAX_WIDTH = 25;
constexpr float WASH_OPACITY = 0.3f;

bool IsNote (const juce::MidiMessage& m)         { return m.getRawDataSize() >= 1 && (m.getRawData()[0] & 0xE0) == 0x80; }
bool IsController (const juce::MidiMessage& m)   { return m.getRawDataSize() >= 1 && (m.getRawData()[0] & 0xF0) == 0xB0; }
bool IsPressure (const juce::MidiMessage& m)     { return m.getRawDataSize() >= 1 && (m.getRawData()[0] & 0xF0) == 0xD0; }

/** Machine control: F0 7F <device> 06 <command> ..., at least six bytes. */
bool IsMachineControl (const juce::MidiMessage& m)
{
    const auto* bytes = m.getRawData();
    return m.getRawDataSize() >= 6 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[3] == 0x06;
}

int SecondByte (const juce::MidiMessage& m) { return m.getRawDataSize() >= 2 ? m.getRawData()[1] : 0; }
int ThirdByte (const juce::MidiMessage& m)  { return m.getRawDataSize() >= 3 ? m.getRawData()[2] : 0; }

bool IsNoteOn (const juce::MidiMessage& m) { return (m.getRawData()[0] & 0xF0) == 0x90 && ThirdByte (m) > 0; }

/** Start, continue and stop: learnt like the other sources. */
bool IsTransportByte (const juce::MidiMessage& m)
{
    return m.getRawDataSize() == 1 && m.getRawData()[0] >= 0xFA && m.getRawData()[0] <= 0xFC;
}

/** The kinds a mapping can learn or drive; everything else passes without the lock. */
bool IsAdmitted (const juce::MidiMessage& m)
{
    return IsNote (m) || IsController (m) || IsMachineControl (m) || IsPressure (m) || IsTransportByte (m);
}

constexpr int TOGGLE_THRESHOLD = 64;
constexpr double MIDI_DATA_MAX = 127.0;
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
    controlType = other.controlType;
    // A message already held is overwritten in place: a short MIDI message then costs no allocation.
    if (other.message == nullptr)
        message.reset();
    else if (message != nullptr)
        *message = *other.message;
    else
        message = std::make_unique<juce::MidiMessage> (*other.message);
    keycode = other.keycode;
    perfControllerName = other.perfControllerName;
    isGlobal = other.isGlobal;
    controlName = other.controlName;
    controlID = other.controlID;
    min = other.min;
    max = other.max;
    curve = other.curve;
    return *this;
}

CorvaneMapping::CorvaneMapping (KXCore* owner)
    : core (owner)
{
    typeNames.add ({});
    for (auto* typeName : { "MIDI", "Keyboard", "Perform", "Param" })
        typeNames.add (juce::translate (typeName));
}

CorvaneMapping::CorvaneMapping (const CorvaneMapping& other) : CorvaneMapping (other.core)
{
    data = other.data;
}

void CorvaneMapping::SetMessage (const juce::MidiMessage* newMessage)
{
    if (newMessage == nullptr)
        data.message.reset();
    else if (data.message != nullptr)
        *data.message = *newMessage;
    else
        data.message = std::make_unique<juce::MidiMessage> (*newMessage);
}

bool CorvaneMapping::HasMapping (const juce::MidiMessage& incoming) const
{
    if (data.controlType != MAP_TYPE_MIDI || data.message == nullptr)
        return false;
    const auto& stored = *data.message;

    if (IsNote (incoming))
        return IsNote (stored) && SecondByte (stored) == SecondByte (incoming);
    if (IsController (incoming))
        return IsController (stored) && SecondByte (stored) == SecondByte (incoming);
    if (IsMachineControl (incoming))
        return IsMachineControl (stored) && stored.getRawData()[4] == incoming.getRawData()[4];
    if (IsPressure (incoming))
        return IsPressure (stored);
    return false;
}

juce::String CorvaneMapping::GetTypeString() const
{
    if (! juce::isPositiveAndBelow (data.controlType, typeNames.size()))
        return {};
    auto text = typeNames[data.controlType];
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
        if (shortForm || controllerName.isEmpty())
            return juce::String (number);
        return juce::String (number) + " (" + controllerName + ")";
    }
    if (IsPressure (m))
        return "Pressure";
    if (IsMachineControl (m))
        return GetMMCString (m.getRawData()[4]);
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

//==============================================================================
ControlMappingManager::ControlMappingManager (KXCore* core) : mCore (core)
{
    for (auto& step : learnSteps)
        step.record.message = std::make_unique<juce::MidiMessage>();
    PrepareForLearning();
}

ControlMappingManager::~ControlMappingManager()
{
    cancelPendingUpdate();
    const juce::ScopedLock sl (mLock);
    pendingLearnSteps.clear();
    spareMapping.reset();
    retiredMappings.clear();
    mappingList.clear();
}

bool ControlMappingManager::IsLearnable (const KXComponent* control)
{
    return control != nullptr && control->isValueControl && control->controllerID >= 0;
}

KXComponent* ControlMappingManager::FindControlByName (const juce::String& controlName) const
{
    if (mCore == nullptr || mCore->GetGuiManager() == nullptr || mCore->GetGuiManager()->GetContainer() == nullptr)
        return nullptr;
    return mCore->GetGuiManager()->GetContainer()->GetKXComponentByName (controlName).get();
}

KXComponent* ControlMappingManager::FindControlById (juce::int64 controlId) const
{
    if (mCore == nullptr || mCore->GetGuiManager() == nullptr || mCore->GetGuiManager()->GetContainer() == nullptr)
        return nullptr;
    return mCore->GetGuiManager()->GetContainer()->GetKXComponent (controlId).get();
}

void ControlMappingManager::RepaintEditorDeferred()
{
    auto* gui = mCore != nullptr ? mCore->GetGuiManager() : nullptr;
    if (gui == nullptr)
        return;
    juce::Component::SafePointer<juce::Component> target (gui);
    juce::MessageManager::callAsync ([target] {
        if (auto* component = target.getComponent())
            component->repaint();
    });
}

void ControlMappingManager::SetLearnMode (bool on)
{
    {
        const juce::ScopedLock sl (mLock);
        if (on == learnMode)
            return;
        learnMode = on;
        learnTargetName.clear();
        learnTargetID = 0;
        learnOneShot = false;
    }
    if (auto* gui = mCore != nullptr ? mCore->GetGuiManager() : nullptr)
        if (auto* container = gui->GetContainer())
            container->RepaintAll();
    RepaintEditorDeferred();
    sendChangeMessage();
}

bool ControlMappingManager::SetLearnControl (KXComponent* control, bool oneShot)
{
    if (! IsLearnable (control))
        return false;

    {
        const juce::ScopedLock sl (mLock);
        if (oneShot)
        {
            learnMode = true;
            learnOneShot = true;
        }
        if (learnTargetID != 0)
            if (auto* previous = FindControlById (learnTargetID))
                previous->thread_safe_repaint ({}, false);
        control->thread_safe_repaint ({}, false);
        learnTargetName = control->name;
        learnTargetID = control->id;
    }
    RepaintEditorDeferred();
    sendChangeMessage();
    return true;
}

bool ControlMappingManager::IsLearning() const
{
    const juce::ScopedLock sl (mLock);
    return learnMode;
}

juce::int64 ControlMappingManager::GetLearnTargetID() const
{
    const juce::ScopedLock sl (mLock);
    return learnTargetID;
}

//==============================================================================
bool ControlMappingManager::OnMIDIMessage (const juce::MidiMessage& message)
{
    if (message.getRawDataSize() < 1 || ! IsAdmitted (message))
        return false;

    const juce::ScopedLock sl (mLock);
    return learnMode ? LearnMIDIMessage (message) : ApplyMIDIMessage (message);
}

bool ControlMappingManager::LearnMIDIMessage (const juce::MidiMessage& message)
{
    if (learnTargetID == 0)
        return false;

    int existing = -1;
    for (int i = 0; i < mappingList.size() && existing < 0; ++i)
        if (mappingList.getUnchecked (i)->data.controlName == learnTargetName)
            existing = i;

    if (existing < 0 || ! mappingList.getUnchecked (existing)->HasMapping (message))
    {
        if (existing >= 0)
        {
            // The audio thread deletes nothing: the replaced mapping waits for the message thread.
            auto* replaced = mappingList.removeAndReturn (existing);
            QueueLearnStep (ControllerMappingUndo::MAPPING_UNDO_REMOVE, replaced->data);
            retiredMappings.add (replaced);
            triggerAsyncUpdate();
        }

        // The spare was made on the message thread; learning allocates nothing while one is there.
        auto* learnt = spareMapping != nullptr ? spareMapping.release() : new CorvaneMapping (mCore);
        learnt->data.controlType = MAP_TYPE_MIDI;
        learnt->SetMessage (&message);
        learnt->data.keycode = 0;
        learnt->data.controlName = learnTargetName;
        learnt->data.controlID = learnTargetID;
        learnt->data.min = 0.0;
        learnt->data.max = 1.0;
        learnt->data.curve = 0.0;
        // The preferences exist as long as any instance does; never made from here.
        auto* prefs = KXPrefs::getWithoutCreating();
        learnt->data.isGlobal = prefs == nullptr || prefs->mSettings.bNewMappingsAreGlobal;
        mappingList.add (learnt);
        QueueLearnStep (ControllerMappingUndo::MAPPING_UNDO_ADD, learnt->data);
        triggerAsyncUpdate();

        learnedControlToRepaint = learnTargetID;
    }

    if (learnOneShot)
    {
        // The panel and the editor are repainted and the change broadcast from the message thread.
        learnMode = false;
        learnTargetName.clear();
        learnTargetID = 0;
        learnOneShot = false;
        learnModeEndedHere = true;
        triggerAsyncUpdate();
        OnMIDIMessage (message);
    }
    return true;
}

bool ControlMappingManager::ApplyMIDIMessage (const juce::MidiMessage& message)
{
    auto* gui = mCore != nullptr ? mCore->GetGuiManager() : nullptr;
    auto* container = gui != nullptr ? gui->GetContainer() : nullptr;

    bool consumed = false;
    const bool isNote = IsNote (message);
    for (auto* mapping : mappingList)
    {
        if (! mapping->HasMapping (message))
            continue;
        if (isNote)
            consumed = true;
        if (container == nullptr)
            continue;

        const auto found = container->GetKXComponentByName (mapping->data.controlName);
        if (found == nullptr)
            continue;

        // The control is reached again by handle under the container lock, so it cannot be freed meanwhile.
        // One captured pointer keeps the callable free of allocation.
        struct Job
        {
            ControlMappingManager* manager;
            CorvaneMapping* mapping;
            const juce::MidiMessage* message;
        } job { this, mapping, &message };
        container->WithKXComponent (found->id, [&job] (KXComponent& control) {
            job.manager->ApplyToControl (*job.mapping, control, *job.message);
        });
    }
    return consumed;
}

void ControlMappingManager::ApplyToControl (CorvaneMapping& mapping, KXComponent& control,
                                            const juce::MidiMessage& message)
{
    auto* toggle = dynamic_cast<KXToggle*> (&control);
    const bool toggleRule = toggle != nullptr && toggle->getRadioGroupId() == 0;
    const auto flipped = [toggle] { return toggle->getToggleState() ? 0.0 : 1.0; };

    double v = 0.0;
    bool apply = true;
    if (IsController (message))
    {
        const int d = ThirdByte (message);
        if (toggleRule)
        {
            apply = d >= TOGGLE_THRESHOLD && mapping.lastCCValue < TOGGLE_THRESHOLD;
            if (apply)
                v = flipped();
        }
        else
        {
            v = d / MIDI_DATA_MAX;
        }
        mapping.lastCCValue = d;
    }
    else if (IsNote (message))
    {
        if (IsNoteOn (message))
            v = toggleRule ? flipped() : 1.0;
        else
            apply = ! toggleRule;
    }
    else if (IsPressure (message))
    {
        v = SecondByte (message) / MIDI_DATA_MAX;
    }
    // Machine control and every other source drive the value 0.

    if (! apply)
        return;

    const double curve = mapping.data.curve;
    if (curve != 0.0 && v != 0.0)
        v = std::pow (v, curve > 0.0 ? 1.0 / (curve + 1.0) : 1.0 - curve);

    const double out = mapping.data.min + v * (mapping.data.max - mapping.data.min);
    if (auto* parameter = control.autoParameter)
    {
        parameter->setValue ((float) out);
        parameter->StoreValue ((float) out);
    }
    control.thread_safe_SetComponentNormalizedValue (out, true, true, true);
}

void ControlMappingManager::QueueLearnStep (int kind, const CorvaneMapping::MapData& record)
{
    // The slots come first; once they are full (the message thread is held up) steps are allocated.
    if (numLearnSteps < MAX_LEARN_STEPS && pendingLearnSteps.isEmpty())
    {
        auto& step = learnSteps[(size_t) numLearnSteps++];
        step.kind = kind;
        step.record = record;
        return;
    }
    pendingLearnSteps.add (new ControllerMappingUndo (mCore, static_cast<ControllerMappingUndo::Kind> (kind), record));
}

void ControlMappingManager::PrepareForLearning()
{
    auto spare = std::make_unique<CorvaneMapping> (mCore);
    const auto placeholder = juce::MidiMessage::controllerEvent (1, 0, 0);
    spare->SetMessage (&placeholder);

    const juce::ScopedLock sl (mLock);
    if (spareMapping == nullptr)
        spareMapping = std::move (spare);
    // A learn replaces at most one mapping and adds one.
    mappingList.ensureStorageAllocated (mappingList.size() + 1);
    retiredMappings.ensureStorageAllocated (retiredMappings.size() + MAX_LEARN_STEPS);
}

void ControlMappingManager::handleAsyncUpdate()
{
    juce::OwnedArray<CorvaneMapping> retired;
    juce::OwnedArray<juce::UndoableAction> steps;
    bool learnModeEnded = false;
    juce::int64 learnedControl = 0;
    {
        const juce::ScopedLock sl (mLock);
        retired.swapWith (retiredMappings);
        for (int i = 0; i < numLearnSteps; ++i)
            steps.add (new ControllerMappingUndo (mCore, static_cast<ControllerMappingUndo::Kind> (learnSteps[(size_t) i].kind),
                                                  learnSteps[(size_t) i].record));
        numLearnSteps = 0;
        steps.addArray (pendingLearnSteps);
        pendingLearnSteps.clearQuick (false);
        learnModeEnded = std::exchange (learnModeEndedHere, false);
        learnedControl = std::exchange (learnedControlToRepaint, 0);
    }
    retired.clear();
    PrepareForLearning();

    auto* gui = mCore != nullptr ? mCore->GetGuiManager() : nullptr;
    if (gui == nullptr)
        return;
    if (auto* container = gui->GetContainer())
    {
        if (learnedControl != 0)
            if (auto control = container->GetKXComponent (learnedControl))
                control->thread_safe_repaint ({}, true);
        if (learnModeEnded)
            container->RepaintAll();
    }
    if (learnModeEnded)
    {
        RepaintEditorDeferred();
        sendChangeMessage();
    }

    // Already performed: the undo manager only records them, in the order they were learnt.
    while (! steps.isEmpty())
        gui->GetUndoManager().perform (steps.removeAndReturn (0));
}

void ControlMappingManager::RecordRemoveStep (const CorvaneMapping::MapData& record)
{
    if (mCore == nullptr || mCore->GetGuiManager() == nullptr)
        return;
    mCore->GetGuiManager()->GetUndoManager().perform (
        new ControllerMappingUndo (mCore, ControllerMappingUndo::MAPPING_UNDO_REMOVE, record));
}

void ControlMappingManager::UnlearnControl (KXComponent* control, bool)
{
    if (control == nullptr)
        return;
    {
        const juce::ScopedLock sl (mLock);
        int index = -1;
        for (int i = 0; i < mappingList.size() && index < 0; ++i)
            if (mappingList.getUnchecked (i)->data.controlName == control->name)
                index = i;
        if (index < 0)
            return;

        RecordRemoveStep (mappingList.getUnchecked (index)->data);
        control->thread_safe_repaint ({}, true);
        mappingList.remove (index);
    }
    triggerAsyncUpdate();
    sendChangeMessage();
}

void ControlMappingManager::UnlearnAll()
{
    {
        const juce::ScopedLock sl (mLock);
        for (auto* mapping : mappingList)
            RecordRemoveStep (mapping->data);
        mappingList.clear();
    }
    triggerAsyncUpdate();
    sendChangeMessage();
}

void ControlMappingManager::ClearMappings (bool nonGlobalOnly)
{
    {
        const juce::ScopedLock sl (mLock);
        if (! nonGlobalOnly)
            mappingList.clear();
        else
            for (int i = mappingList.size(); --i >= 0;)
                if (mappingList.getUnchecked (i)->data.controlType != MAP_TYPE_NONE
                    && ! mappingList.getUnchecked (i)->data.isGlobal)
                    mappingList.remove (i);
    }
    triggerAsyncUpdate();
}

void ControlMappingManager::AddMapping (const CorvaneMapping::MapData& record)
{
    {
        const juce::ScopedLock sl (mLock);
        auto* mapping = mappingList.add (new CorvaneMapping (mCore));
        mapping->data = record;
    }
    triggerAsyncUpdate();
}

void ControlMappingManager::UpdateMapping (const CorvaneMapping::MapData& record)
{
    {
        const juce::ScopedLock sl (mLock);
        for (int i = mappingList.size(); --i >= 0;)
        {
            if (mappingList.getUnchecked (i)->data.controlID == record.controlID)
            {
                mappingList.getUnchecked (i)->data = record;
                break;
            }
        }
    }
    triggerAsyncUpdate();
}

void ControlMappingManager::RemoveMapping (const CorvaneMapping::MapData& record)
{
    {
        const juce::ScopedLock sl (mLock);
        for (int i = mappingList.size(); --i >= 0;)
        {
            const auto* mapping = mappingList.getUnchecked (i);
            if (mapping->data.controlType != record.controlType)
                continue;
            bool agrees = false;
            switch (record.controlType)
            {
                case MAP_TYPE_MIDI:     agrees = record.message != nullptr && mapping->HasMapping (*record.message); break;
                case MAP_TYPE_KEYBOARD: agrees = mapping->data.keycode == record.keycode; break;
                case MAP_TYPE_PERFORM:  agrees = mapping->data.perfControllerName == record.perfControllerName; break;
                default: break;
            }
            if (agrees)
            {
                mappingList.remove (i);
                break;
            }
        }
    }
    triggerAsyncUpdate();
}

int ControlMappingManager::NumMappings() const
{
    const juce::ScopedLock sl (mLock);
    return mappingList.size();
}

bool ControlMappingManager::GetMapping (int index, CorvaneMapping::MapData& out) const
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (index, mappingList.size()))
        return false;
    out = mappingList.getUnchecked (index)->data;
    return true;
}

bool ControlMappingManager::FindNewestMappingOf (juce::int64 controlId, CorvaneMapping& out) const
{
    const juce::ScopedLock sl (mLock);
    for (int i = mappingList.size(); --i >= 0;)
    {
        if (mappingList.getUnchecked (i)->data.controlID == controlId)
        {
            out.data = mappingList.getUnchecked (i)->data;
            return true;
        }
    }
    return false;
}

void ControlMappingManager::PaintLearnModeOnControl (juce::Graphics& g, KXComponent* control)
{
    if (control == nullptr || control->controllerID < 0)
        return;

    juce::String targetName;
    bool oneShot = false;
    juce::OwnedArray<CorvaneMapping> copies;
    {
        const juce::ScopedLock sl (mLock);
        targetName = learnTargetName;
        oneShot = learnOneShot;
        for (auto* mapping : mappingList)
            copies.add (new CorvaneMapping (*mapping));
    }

    const bool isTarget = control->name == targetName;
    if (! isTarget && oneShot)
        return;

    juce::Rectangle<int> area;
    juce::Path outline;
    const bool usePath = control->GetMidiLearnBounds (&area, &outline) == 1;

    g.setColour ((isTarget ? juce::Colours::blue : juce::Colours::purple).withAlpha (WASH_OPACITY));
    if (usePath)
    {
        if (! outline.isEmpty())
            g.fillPath (outline);
    }
    else
    {
        g.fillRect (area);
    }

    if (isTarget)
    {
        g.setColour (juce::Colours::white);
        if (usePath)
            g.strokePath (outline, juce::PathStrokeType (1.0f));
        else
            g.drawRect (area, 1);
    }

    juce::Rectangle<int> box = area.reduced (1);
    if (usePath)
    {
        const auto centre = outline.getBounds().getCentre().toInt();
        box = { centre.x - 25, centre.y - 12, 50, 25 };
    }

    const CorvaneMapping* first = nullptr;
    for (auto* mapping : copies)
        if (mapping->data.controlName == control->name && first == nullptr)
            first = mapping;
    if (first == nullptr)
        return;

    if (box.getHeight() > box.getWidth())
    {
        const int d = (box.getHeight() - box.getWidth()) / 2;
        box = box.withTrimmedTop (d).withHeight (box.getHeight() - 2 * d);
    }
    else if (box.getWidth() > BADGE_MAX_WIDTH)
    {
        const int d = (box.getWidth() - BADGE_MAX_WIDTH) / 2;
        box = box.withTrimmedLeft (d).withWidth (box.getWidth() - 2 * d);
    }

    g.setColour (isTarget ? juce::Colours::yellow : juce::Colours::lightyellow);
    g.fillRect (box);
    g.setColour (juce::Colours::black);
    g.drawRect (box, 1);
    g.drawFittedText (first->GetDataDisplayString (true), box, juce::Justification::centred, OVERLAY_MAX_LINES);
}

//==============================================================================
int ControlMappingManager::getNumRows() { return NumMappings(); }

void ControlMappingManager::paintRowBackground (juce::Graphics&, int, int, int, bool) {}

void ControlMappingManager::paintCell (juce::Graphics&, int, int, int, int, bool) {}

bool ControlMappingManager::keyPressed (const juce::KeyPress&, juce::Component*) { return false; }

juce::StringArray ControlMappingManager::MappingTypeNames()
{
    return { juce::translate ("Unset"), juce::translate ("Note"), juce::translate ("CC"), juce::translate ("MMC"),
             juce::translate ("Pressure"), juce::translate ("Key") };
}

//==============================================================================
ControllerMappingUndo::ControllerMappingUndo (KXCore* owner, Kind stepKind, const CorvaneMapping::MapData& record)
    : core (owner), oldData (std::make_unique<CorvaneMapping::MapData> (record)), kind (stepKind)
{
}

ControllerMappingUndo::ControllerMappingUndo (KXCore* owner, const CorvaneMapping::MapData& oldRecord,
                                              const CorvaneMapping::MapData& newRecord)
    : core (owner),
      oldData (std::make_unique<CorvaneMapping::MapData> (oldRecord)),
      newData (std::make_unique<CorvaneMapping::MapData> (newRecord)),
      kind (MAPPING_UNDO_UPDATE)
{
}

bool ControllerMappingUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }
    auto* manager = core != nullptr ? core->GetControlMappingManager() : nullptr;
    if (manager == nullptr)
        return true;
    switch (kind)
    {
        case MAPPING_UNDO_ADD:    manager->AddMapping (*oldData); break;
        case MAPPING_UNDO_REMOVE: manager->RemoveMapping (*oldData); break;
        case MAPPING_UNDO_UPDATE: manager->UpdateMapping (*newData); break;
    }
    return true;
}

bool ControllerMappingUndo::undo()
{
    auto* manager = core != nullptr ? core->GetControlMappingManager() : nullptr;
    if (manager == nullptr)
        return true;
    switch (kind)
    {
        case MAPPING_UNDO_ADD:    manager->RemoveMapping (*oldData); break;
        case MAPPING_UNDO_REMOVE: manager->AddMapping (*oldData); break;
        case MAPPING_UNDO_UPDATE: manager->UpdateMapping (*oldData); break;
    }
    return true;
}
