#include "midi/ControlMappingManager.h"

#include "core/AutomationParam.h"
#include "core/base/FileLayer.h"
#include "core/base/BoundedValueTreeReader.h"
#include "core/base/CheckedNumber.h"
#include "core/base/PackedChildren.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "prefs/RealtimeLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
constexpr int OVERLAY_MAX_LINES = 3;
constexpr int BADGE_MAX_WIDTH = 25;
constexpr int PATH_LABEL_WIDTH = 50, PATH_LABEL_HEIGHT = 25;
constexpr float WASH_OPACITY = 0.3f;
constexpr int TOGGLE_THRESHOLD = 64;
constexpr double MIDI_DATA_MAX = 127.0;
constexpr char GLOBAL_MAPPINGS_FILE[] = "controllers-new-plugins";
constexpr char SETTINGS_FOLDER[] = "Settings";
/** Far above any real mapping file (about a hundred bytes per mapping). */
constexpr juce::int64 MAX_GLOBAL_FILE_BYTES = 16 * 1024 * 1024;
/** Tries at making the room learning takes while the audio thread keeps taking it; the next update tries again. */
constexpr int MAX_ROOM_ATTEMPTS = 4;

int ThirdByte (const juce::MidiMessage& m)  { return m.getRawDataSize() >= 3 ? m.getRawData()[2] : 0; }

bool IsNoteOn (const juce::MidiMessage& m) { return (m.getRawData()[0] & 0xF0) == 0x90 && ThirdByte (m) > 0; }

bool NewMappingsAreGlobal()
{
    // The preferences exist as long as any instance does; never made from here (the audio thread reads this).
    auto* prefs = KXPrefs::getWithoutCreating();
    return prefs == nullptr || prefs->mSettings.bNewMappingsAreGlobal;
}

bool RemembersGlobalMappings()
{
    auto* prefs = KXPrefs::getWithoutCreating();
    return prefs != nullptr && prefs->mSettings.bRememberLastPluginControllerInfo;
}

/** The properties of a saved mapping, each name made once: making an identifier looks its text up in the
    process-wide name pool, once per property of each of tens of thousands of mappings otherwise. */
struct MappingProperties
{
    const juce::Identifier controlName { "controlName" }, min { "controller_min" }, max { "controller_max" },
        controlType { "controlType" }, curve { "curve" }, isGlobal { "isGlobal" },
        perfControllerName { "perfControllerName" }, keycode { "keycode" }, data { "data" };
};

const MappingProperties& Names()
{
    static const MappingProperties names;
    return names;
}

/** A finite number read from a tree, or the fallback. */
double ReadNumber (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    const double value = tree.getProperty (name, fallback);
    return std::isfinite (value) ? value : fallback;
}

/** Names shared from the learn target compare by pointer first. */
bool SameName (const juce::String& a, const juce::String& b)
{
    return a.getCharPointer() == b.getCharPointer() || a == b;
}

bool IsToggleRule (const KXComponent& control)
{
    // A toggle outside a radio group; read from the model, since the audio thread asks.
    return control.valueModel.GetKind() == ControlValueModel::Kind::flag
           && ! control.valueModel.IsSwitchedOffOnlyByOthers();
}
} // namespace

namespace
{
/** What a save wrote of one mapping, copied out under the lock; a short message's bytes in place. */
struct SavedMapping
{
    size_t index = 0;
    /** Every field but the message, which stays null: its bytes are below. */
    CorvaneMapping::MapData fields;
    int numBytes = -1; // -1 without a message
    std::array<juce::uint8, 16> shortBytes {};
    std::vector<juce::uint8> longBytes;

    const juce::uint8* Bytes() const { return longBytes.empty() ? shortBytes.data() : longBytes.data(); }

    /** Whether `data` would be written as this, to the bit. */
    bool Holds (const CorvaneMapping::MapData& data) const
    {
        const auto sameBits = [] (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; };
        if (fields.controlType != data.controlType || fields.keycode != data.keycode || fields.isGlobal != data.isGlobal
            || ! sameBits (fields.min, data.min) || ! sameBits (fields.max, data.max)
            || ! sameBits (fields.curve, data.curve) || ! SameName (fields.controlName, data.controlName)
            || ! SameName (fields.perfControllerName, data.perfControllerName))
            return false;
        if (data.message == nullptr)
            return numBytes < 0;
        return numBytes == data.message->getRawDataSize()
               && std::memcmp (Bytes(), data.message->getRawData(), (size_t) numBytes) == 0;
    }

    void CopyFrom (const CorvaneMapping::MapData& data)
    {
        numBytes = -1;
        longBytes.clear();
        fields.CopyAllButMessage (data);
        if (data.message != nullptr)
        {
            const auto* raw = data.message->getRawData();
            numBytes = data.message->getRawDataSize();
            if ((size_t) numBytes <= shortBytes.size())
                std::copy (raw, raw + numBytes, shortBytes.begin());
            else
                longBytes.assign (raw, raw + numBytes);
        }
    }
};

bool SaveWants (int mode, const CorvaneMapping::MapData& data)
{
    const bool wanted = mode == SAVE_ALL || (mode == SAVE_GLOBAL && data.isGlobal)
                        || (mode == SAVE_NON_GLOBAL && ! data.isGlobal);
    return wanted && data.controlType != MAP_TYPE_NONE;
}

/** About what one mapping takes in the format: its names, values and a short message. */
constexpr size_t PACKED_BYTES_PER_MAPPING = 160;
} // namespace

/** Per save mode, what the last save wrote and its packed children: a save of an unchanged list (the host's save
    after a restore, the state published meanwhile) shares them instead of writing them again. */
struct ControlMappingManager::SaveCache
{
    struct Mode
    {
        std::vector<SavedMapping> saved;
        PackedChildren::Ptr packed;
    };
    std::mutex lock;
    Mode modes[3];
};

//==============================================================================
ControlMappingManager::ControlMappingManager (KXCore* core) : saveCache (std::make_unique<SaveCache>()), mCore (core)
{
    sourceKindNames = MappingTypeNames();
    sourceKindNames.remove (0);
    PrepareForLearning();
    PublishRoutes();
    flagTimer.startTimer (FLAG_TICK_MS);
}

ControlMappingManager::~ControlMappingManager()
{
    stopTimer();
    flagTimer.stopTimer();
    // A change not yet written to the global file is written now, sources learnt since the last update included; the
    // rest of the update is for a live editor.
    cancelPendingUpdate();
    std::vector<std::pair<int, CorvaneMapping::MapData>> learnt;
    {
        const juce::ScopedLock sl (mLock);
        for (size_t i = 0; i < numLearnSteps; ++i)
            learnt.emplace_back (learnSteps[i].kind, LearntRecord (learnSteps[i]));
        numLearnSteps = 0;
    }
    RecordLearnt (learnt);
    busyRetry.stopTimer();
    WriteGlobalMappings (true);
    {
        const juce::ScopedLock sl (mLock);
        spareMapping.reset();
        mappingList.Clear();
    }
    // No audio thread plays the routes any more.
    const std::lock_guard<std::mutex> routes (routesLock);
    publishedRoutes.store (nullptr);
    retiredRoutes.clear();
    ownedRoutes.reset();
}

bool ControlMappingManager::IsLearnable (const KXComponent* control)
{
    return control != nullptr && control->isValueControl && control->controllerID >= 0;
}

KXContainer* ControlMappingManager::Container() const
{
    return mCore != nullptr && mCore->GetView() != nullptr ? mCore->GetContainer() : nullptr;
}

KXComponent* ControlMappingManager::FindControlByName (const juce::String& controlName) const
{
    auto* container = Container();
    return container != nullptr ? container->GetKXComponentByName (controlName).get() : nullptr;
}

juce::int64 ControlMappingManager::HandleOfControlNamed (const juce::String& controlName) const
{
    auto* container = Container();
    return container != nullptr ? container->HandleOfName (controlName) : 0;
}

KXComponent* ControlMappingManager::FindControlById (juce::int64 controlId) const
{
    auto* container = Container();
    return container != nullptr ? container->GetKXComponent (controlId).get() : nullptr;
}

void ControlMappingManager::RepaintEditorDeferred()
{
    auto* gui = mCore != nullptr && mCore->GetView() != nullptr ? mCore->GetEditorComponent() : nullptr;
    if (gui == nullptr)
        return;
    juce::Component::SafePointer<juce::Component> target (gui);
    juce::MessageManager::callAsync ([target] {
        if (auto* component = target.getComponent())
            component->repaint();
    });
}

void ControlMappingManager::PerformSteps (juce::OwnedArray<juce::UndoableAction>& steps)
{
    const bool hasView = mCore != nullptr && mCore->GetView() != nullptr;
    while (! steps.isEmpty())
    {
        auto* step = steps.removeAndReturn (0);
        if (hasView)
            mCore->GetUndoManager().perform (step);
        else
            delete step;
    }
}

void ControlMappingManager::SetLearnMode (bool on)
{
    // What the audio thread learnt before the switch reaches the undo manager and the table before it.
    ServeRaisedFlags();
    {
        const juce::ScopedLock sl (mLock);
        if (on == learnMode)
            return;
        learnMode = on;
        learnTargetName.clear();
        learnTargetID = 0;
        learnOneShot = false;
        hasWaitingSource = false;
        UpdatePlaysRoutes();
    }
    PublishLearnState();
    if (on && overlay.badgesStale)
        PublishBadges();
    if (on)
        PrepareForLearning();
    if (auto* container = Container())
        container->RepaintAll();
    RepaintEditorDeferred();
    sendChangeMessage();
}

bool ControlMappingManager::SetLearnControl (KXComponent* control, bool oneShot)
{
    if (! IsLearnable (control))
        return false;

    ServeRaisedFlags();
    PrepareForLearning();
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
        hasWaitingSource = false;
        UpdatePlaysRoutes();
    }
    PublishLearnState();
    if (overlay.badgesStale)
        PublishBadges();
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
    // The source form lives inside the message object, so learning it copies without allocating.
    juce::MidiMessage source;
    if (! MappingSources::MakeSourceMessage (message.getRawData(), message.getRawDataSize(), message.getTimeStamp(),
                                             false, source))
        return false;

    // While nothing is learnt, the published routes are played without a lock; they answer for the list of their
    // version only, so a list a learn or an edit changed since is played under the lock until they are made again.
    if (playsRoutes.load (std::memory_order_acquire))
    {
        const RoutesReader reader (*this);
        if (const auto* routes = publishedRoutes.load();
            routes != nullptr && routes->listVersion == listVersion.load (std::memory_order_acquire))
            return ApplyRoutes (*routes, source);
    }

    MappedValues mapped;
    bool consumed = false, waitingConsumed = false, handled = false;
    {
        const juce::ScopedLock sl (mLock);
        LearnWaitingSource (mapped);
        // A waiting source whose pass stopped for room is done first: its values come before this message's.
        if (! mapped.more)
        {
            consumed = HandleSource (source, mapped);
            handled = true;
        }
    }
    ApplyCollected (mapped, handled ? consumed : waitingConsumed);
    if (! handled)
    {
        {
            const juce::ScopedLock sl (mLock);
            consumed = HandleSource (source, mapped);
        }
        ApplyCollected (mapped, consumed);
    }
    return consumed;
}

void ControlMappingManager::ApplyCollected (MappedValues& mapped, bool& consumed)
{
    for (;;)
    {
        for (size_t i = 0; i < mapped.count; ++i)
            ApplyMappedValue (mapped.values[i]);
        mapped.count = 0;
        if (! mapped.more)
            return;
        const juce::ScopedLock sl (mLock);
        consumed = ResumeCollecting (mapped) || consumed;
    }
}

bool ControlMappingManager::ResumeCollecting (MappedValues& out)
{
    out.more = false;
    // Where the pass stopped, or where that mapping went when the list changed meanwhile (a pointer comparison per
    // place, no record read); a mapping gone from the list ends the pass.
    size_t from = out.restIndex;
    if (from >= mappingList.size() || mappingList[from].get() != out.restAt)
    {
        const auto found = std::find_if (mappingList.begin(), mappingList.end(),
                                         [&out] (const auto& m) { return m.get() == out.restAt; });
        if (found == mappingList.end())
            return false;
        from = (size_t) std::distance (mappingList.begin(), found);
    }
    return CollectMIDIMessage (out.rest, out, from);
}

bool ControlMappingManager::HandleSource (const juce::MidiMessage& source, MappedValues& out)
{
    if (! learnMode)
        return CollectMIDIMessage (source, out);
    if (learnTargetID == 0)
        return false;
    if (readersAside > 0)
    {
        // A source that already drives the target changes nothing: it does not wait, nor ask for an update. The name
        // keys are searched under the lock as a learn searches them; readers aside never change the list.
        if (const int existing = mappingList.FirstOf (learnTargetName);
            existing >= 0 && mappingList[(size_t) existing]->HasMapping (source))
            return true;
        // Another thread reads the list without the lock: it is changed once the reading ends, not under it.
        waitingSource = source;
        hasWaitingSource = true;
        UpdatePlaysRoutes();
        return true;
    }
    bool endedOneShot = false;
    const bool consumed = LearnMIDIMessage (source, endedOneShot);
    // Learning is off now: the fresh mapping is applied once, its value done after the lock is let go.
    if (endedOneShot)
        CollectMIDIMessage (source, out);
    return consumed;
}

void ControlMappingManager::LearnWaitingSource (MappedValues& out)
{
    if (! hasWaitingSource || readersAside > 0)
        return;
    hasWaitingSource = false;
    UpdatePlaysRoutes();
    HandleSource (waitingSource, out);
}

void ControlMappingManager::LearnWaitingSource()
{
    // Learnt as the other edits are made: the target's first mapping is searched and the new list planned with the
    // list read aside, and mLock is held only to swap it in and queue the steps, so the audio thread never waits for
    // a pass over a long list. Meanwhile the audio thread keeps what it learns waiting, as for any reader aside.
    {
        // Most updates find nothing waiting: they do not wait for a save reading the list.
        const juce::ScopedLock sl (mLock);
        if (! hasWaitingSource)
            return;
    }
    MappedValues mapped;
    MappingList replaced;
    {
        const ReadAside aside (*this);
        juce::MidiMessage source;
        juce::String targetName;
        juce::int64 targetId = 0;
        bool learning = false;
        {
            const juce::ScopedLock sl (mLock);
            if (! hasWaitingSource)
                return;
            hasWaitingSource = false;
            UpdatePlaysRoutes();
            source = waitingSource;
            learning = learnMode;
            targetName = learnTargetName;
            targetId = learnTargetID;
        }
        if (! learning)
        {
            const juce::ScopedLock sl (mLock);
            CollectMIDIMessage (source, mapped);
        }
        else if (targetId != 0)
        {
            const int existing = mappingList.FirstOf (targetName);
            CorvaneMapping* learnt = nullptr;
            if (existing < 0 || ! mappingList[(size_t) existing]->HasMapping (source))
            {
                auto mapping = std::make_unique<CorvaneMapping> (mCore);
                mapping->data.controlType = MAP_TYPE_MIDI;
                mapping->data.controlName = targetName;
                mapping->data.controlID = targetId;
                mapping->data.isGlobal = NewMappingsAreGlobal();
                mapping->SetMessage (&source);
                mapping->learntAt = AutoParameter::MarkNow();
                learnt = mapping.get();
                MappingList added;
                added.push_back (std::move (mapping));
                // The replaced mapping leaves and the learnt one comes last, in one swap.
                auto order = AllBut (mappingList.size(), existing >= 0 ? (size_t) existing : ADDED);
                order.push_back (ADDED);
                replaced = SwapInAside (order, std::move (added));
            }

            const juce::ScopedLock sl (mLock);
            if (learnt != nullptr)
            {
                // Queued behind the steps learnt on the audio thread, for the update to hand over in order.
                if (! replaced.empty())
                    QueueLearnStep (ControllerMappingUndo::MAPPING_UNDO_REMOVE, *replaced.front());
                QueueLearnStep (ControllerMappingUndo::MAPPING_UNDO_ADD, *learnt);
                learnedControlToRepaint = targetId;
            }
            if (learnOneShot)
            {
                // Learning ends with this source, which is then applied once, as on the audio thread.
                EndOneShotLearn();
                CollectMIDIMessage (source, mapped);
            }
        }
    }
    bool consumed = false;
    ApplyCollected (mapped, consumed);
}

bool ControlMappingManager::LearnMIDIMessage (const juce::MidiMessage& message, bool& endedOneShot)
{
    if (learnTargetID == 0)
        return false;

    // The name keys are searched, one array, not the records.
    const int existing = mappingList.FirstOf (learnTargetName);
    if (existing < 0 || ! mappingList[(size_t) existing]->HasMapping (message))
    {
        // The audio thread neither deletes nor allocates: a replaced mapping becomes the learnt one, moved to the
        // end of the list; otherwise the spare made on the message thread is taken.
        CorvaneMapping* learnt = nullptr;
        if (existing >= 0)
        {
            QueueLearnStep (ControllerMappingUndo::MAPPING_UNDO_REMOVE, *mappingList[(size_t) existing]);
            mappingList.MoveToEnd ((size_t) existing);
            learnt = mappingList[mappingList.size() - 1].get();
            if (learnt->data.message == nullptr && spareMapping != nullptr)
                std::swap (learnt->data.message, spareMapping->data.message);
        }
        else if (mappingList.AppendInRoom (spareMapping))
        {
            learnt = mappingList[mappingList.size() - 1].get();
        }

        if (learnt == nullptr || learnt->data.message == nullptr)
        {
            // Only when sources arrive faster than the message thread makes room; the source is not learnt.
            if (learnt != nullptr)
                learnt->data.controlType = MAP_TYPE_NONE;
            RealtimeLog::Write ("ControlMappingManager::OnMIDIMessage: no room prepared for a learnt mapping; "
                                "the source is not learnt.");
            RaiseUpdate();
            return false;
        }

        learnt->data.controlType = MAP_TYPE_MIDI;
        *learnt->data.message = message;
        learnt->data.keycode = 0;
        learnt->data.perfControllerName = {};
        learnt->data.controlName = learnTargetName;
        learnt->data.controlID = learnTargetID;
        learnt->data.min = 0.0;
        learnt->data.max = 1.0;
        learnt->data.curve = 0.0;
        learnt->data.isGlobal = NewMappingsAreGlobal();
        learnt->live->lastCCValue.store (-1);
        // Numbered in the one order, so that a wholesale change that captured the mappings before it gives it again.
        learnt->learntAt = AutoParameter::MarkNow();
        learnt->RefreshSourceKey();
        mappingList.RefreshKeysAt (mappingList.size() - 1);
        listChanged = true;
        listVersion.fetch_add (1, std::memory_order_acq_rel);
        QueueLearnStep (ControllerMappingUndo::MAPPING_UNDO_ADD, *learnt);
        learnedControlToRepaint = learnTargetID;
        RaiseUpdate();
    }

    if (learnOneShot)
    {
        // The panel and the editor are repainted and the change broadcast from the message thread's tick.
        EndOneShotLearn();
        endedOneShot = true;
        RaiseUpdate();
    }
    return true;
}

void ControlMappingManager::Locate (CorvaneMapping::Live& live, const juce::String& controlName, KXContainer& container,
                                    juce::int64& handle, AutoParameter*& kept)
{
    // Worked out when the mappings or the panel changed; only a panel changed since (a module loading, a control
    // made) leaves it to be worked out here, once per mapping and change, never per message.
    const auto version = container.Version();
    if (live.resolvedFor.load (std::memory_order_acquire) != version)
    {
        live.handle.store (container.HandleOfName (controlName));
        live.kept.store (container.ParameterOfControlNamed (controlName));
        live.resolvedFor.store (version, std::memory_order_release);
    }
    handle = live.handle.load();
    kept = live.kept.load();
}

bool ControlMappingManager::Decide (const juce::MidiMessage& message, CorvaneMapping::Live& live,
                                    const juce::String& controlName, double min, double max, double curve,
                                    KXContainer* container, MappedValue& out, bool& consumed)
{
    using namespace MappingSources;
    if (IsNote (message))
        consumed = true;
    if (container == nullptr)
        return false;

    juce::int64 handle = 0;
    AutoParameter* kept = nullptr;
    Locate (live, controlName, *container, handle, kept);

    // The control by the handle its name found, while the name still matches. One captured pointer keeps the callable
    // free of allocation.
    struct Find
    {
        CorvaneMapping::Live* live;
        const juce::String* name;
        juce::int64 found;
    } find { &live, &controlName, 0 };
    if (handle != 0)
        container->WithKXComponent (handle, [f = &find] (KXComponent& control) {
            if (! SameName (control.name, *f->name))
                return;
            f->found = control.id;
            if (f->live->ruleCheckedFor.load (std::memory_order_relaxed) != control.id)
            {
                f->live->takesToggleRule.store (IsToggleRule (control), std::memory_order_relaxed);
                f->live->ruleCheckedFor.store (control.id, std::memory_order_relaxed);
            }
        });
    // A control being exchanged is found nowhere: its move still counts, kept on the parameter it had. A control the
    // panel lacks has neither, and its mapping does nothing.
    if (find.found == 0 && kept == nullptr)
        return false;

    // A control being exchanged takes the rule its control took last.
    const bool toggleRule = live.takesToggleRule.load (std::memory_order_relaxed);
    bool apply = true;
    out.flip = false;
    out.value = 0.0;
    if (IsController (message))
    {
        const int d = ThirdByte (message);
        if (toggleRule)
        {
            apply = d >= TOGGLE_THRESHOLD && live.lastCCValue.load (std::memory_order_relaxed) < TOGGLE_THRESHOLD;
            out.flip = true;
        }
        else
        {
            out.value = d / MIDI_DATA_MAX;
        }
        live.lastCCValue.store (d, std::memory_order_relaxed);
    }
    else if (IsNote (message))
    {
        if (IsNoteOn (message))
        {
            out.flip = toggleRule;
            out.value = 1.0;
        }
        else
        {
            apply = ! toggleRule;
        }
    }
    else if (IsPressure (message))
    {
        out.value = SecondByte (message) / MIDI_DATA_MAX;
    }
    // Machine control, start, continue and stop drive the value 0.

    if (! apply)
        return false;
    out.controlId = find.found;
    out.controlName = controlName;
    out.kept = kept;
    out.min = min;
    out.max = max;
    out.curve = curve;
    return true;
}

bool ControlMappingManager::ApplyRoutes (const Routes& routes, const juce::MidiMessage& source)
{
    auto* container = Container();
    bool consumed = false;
    const int key = MappingSources::SourceKey (source);
    // Where the panel has not changed since the routes' targets were worked out, a route without its control is
    // passed over with one more look; else the route finds its control for the panel as it is now.
    const bool presenceKnown = container != nullptr
                               && routes.presentFor.load (std::memory_order_acquire) == container->Version();
    // The keys lie side by side: a route is looked at only when its key matches, and the key is the source.
    for (size_t index = 0; index < routes.keys.size(); ++index)
    {
        if (routes.keys[index] != key)
            continue;
        if (presenceKnown && ! routes.present[index].load (std::memory_order_relaxed))
        {
            // A note mapped to a missing control is still the mapping's, as when its control is there.
            if (MappingSources::IsNote (source))
                consumed = true;
            continue;
        }
        const auto& route = routes.routes[index];
        MappedValue decided;
        if (Decide (source, *route.live, route.controlName, route.min, route.max, route.curve, container, decided,
                    consumed))
            ApplyMappedValue (decided);
    }
    return consumed;
}

bool ControlMappingManager::CollectMIDIMessage (const juce::MidiMessage& message, MappedValues& out, size_t from)
{
    auto* container = Container();

    bool consumed = false;
    const int key = MappingSources::SourceKey (message);
    // The keys lie side by side: a mapping is looked at only when its key matches.
    const size_t size = mappingList.size();
    for (size_t index = from; index < size; ++index)
    {
        if (mappingList.SourceKeyAt (index) != key)
            continue;
        auto* mapping = mappingList[index].get();
        if (! mapping->HasMapping (message))
            continue;
        if (container != nullptr && out.count == out.values.size())
        {
            // The values found so far are done after the lock is let go; this mapping and the rest follow.
            out.more = true;
            out.rest = message;
            out.restIndex = index;
            out.restAt = mapping;
            return consumed;
        }
        const auto& data = mapping->data;
        if (Decide (message, *mapping->live, data.controlName, data.min, data.max, data.curve, container,
                    out.values[out.count], consumed))
            ++out.count;
    }
    return consumed;
}

double ControlMappingManager::MappedOutput (const MappedValue& job, double current)
{
    double v = job.flip ? (current >= 0.5 ? 0.0 : 1.0) : job.value;
    if (job.curve != 0.0 && v != 0.0)
        v = std::pow (v, job.curve > 0.0 ? 1.0 / (job.curve + 1.0) : 1.0 - job.curve);
    return job.min + v * (job.max - job.min);
}

void ControlMappingManager::ApplyMappedValue (const MappedValue& mapped)
{
    // In the one order of the values the host and the controllers set, numbered before anything else.
    const auto movedAt = AutoParameter::MarkNow();
    auto* container = Container();
    if (container == nullptr)
        return;
    // One captured pointer keeps the callable free of allocation.
    struct Move
    {
        const MappedValue* job;
        std::uint64_t movedAt;
        KXContainer* container;
        bool reached;
    } move { &mapped, movedAt, container, false };
    container->WithKXComponent (mapped.controlId, [m = &move] (KXComponent& control) {
        if (! SameName (control.name, m->job->controlName))
            return;
        m->reached = true;
        // The settled value, not the widget's: a flip on the audio thread follows the flip just before it.
        const double out = MappedOutput (*m->job, control.valueModel.Value());
        // The parameter only keeps the value: the control below tells the module and posts it to its widget once
        // (a radio member switched on is told to the host when its widget has taken it).
        auto* parameter = control.autoParameter.load();
        // A control of a module being loaded in an exchange has not taken its parameter back yet: the move is
        // numbered on the parameter it will take, or the captured state would overtake it.
        if (parameter == nullptr || ! parameter->IsPublished())
            if (auto* kept = m->job->kept; kept != nullptr && kept->GetComponent() == nullptr)
                parameter = kept;
        // The move is registered in the order before it touches the parameter, the module or the control: a host's
        // value set meanwhile on another thread either sees it or lands after all of it.
        if (parameter != nullptr)
        {
            parameter->MarkMovedByController ((float) out, m->movedAt);
            parameter->StoreValue ((float) out);
        }
        control.thread_safe_SetComponentNormalizedValue (out, true, true, true);
        if (parameter != nullptr)
        {
            parameter->ControllerMoveDelivered (m->movedAt);
            // A host's value set on another thread meanwhile, and numbered after this move, is the last word.
            if (parameter == control.autoParameter)
                parameter->SettleAfterControllerMove();
        }
    });
    if (move.reached)
        return;
    // The control is being exchanged (a module reload or update): the move is kept, numbered, on the parameter the
    // control had, and the new control takes it over the state captured for the exchange.
    if (auto* parameter = mapped.kept)
    {
        const auto out = (float) MappedOutput (mapped, parameter->getValue());
        parameter->StoreValue (out);
        parameter->MarkMovedByController (out, movedAt);
        parameter->ControllerMoveDelivered (movedAt);
    }
}

void ControlMappingManager::EndOneShotLearn()
{
    learnMode = false;
    learnTargetName.clear();
    learnTargetID = 0;
    learnOneShot = false;
    learnModeEndedHere = true;
    UpdatePlaysRoutes();
}

void ControlMappingManager::QueueLearnStep (int kind, const CorvaneMapping& subject)
{
    if (kind == ControllerMappingUndo::MAPPING_UNDO_REMOVE)
    {
        for (size_t i = numLearnSteps; i-- > 0;)
        {
            if (learnSteps[i].kind == ControllerMappingUndo::MAPPING_UNDO_ADD && learnSteps[i].subject == &subject)
            {
                // The slot moves to the end with its message object; the steps after it keep their order.
                std::rotate (learnSteps.begin() + (std::ptrdiff_t) i, learnSteps.begin() + (std::ptrdiff_t) i + 1,
                             learnSteps.begin() + (std::ptrdiff_t) numLearnSteps);
                --numLearnSteps;
                return;
            }
        }
    }
    if (numLearnSteps == learnSteps.size())
    {
        RealtimeLog::Write ("ControlMappingManager: the learn steps waiting for the undo manager are full; a step is "
                            "not recorded.");
        return;
    }

    auto& step = learnSteps[numLearnSteps++];
    step.kind = kind;
    step.subject = &subject;
    // Every field but the message object, which the record never holds here; the message goes into the slot's.
    const auto& data = subject.data;
    step.record.CopyAllButMessage (data);
    step.hasMessage = data.message != nullptr;
    if (step.hasMessage)
        step.message = *data.message;
}

void ControlMappingManager::PrepareForLearning()
{
    // Only holders of editLock grow the list's room or the slots, and the audio thread adds no more than the spare
    // to the list: what is made here without mLock still fits when it is handed over, or it is made again. The
    // storage it replaces is freed here too, after the lock is let go.
    const juce::ScopedLock edit (editLock);
    const auto placeholder = juce::MidiMessage::controllerEvent (1, 0, 0);
    for (int attempt = 0; attempt < MAX_ROOM_ATTEMPTS; ++attempt)
    {
        size_t size = 0, capacity = 0, slots = 0;
        bool needsSpare = false;
        {
            const juce::ScopedLock sl (mLock);
            size = mappingList.size();
            capacity = mappingList.Capacity();
            slots = learnSteps.size();
            needsSpare = spareMapping == nullptr || spareMapping->data.message == nullptr;
        }
        // Room for the mapping a learn adds, and for one that an edit adds under editLock.
        const size_t listRoom = size + 2;
        const size_t slotsNeeded = std::max (MIN_LEARN_STEP_SLOTS, 2 * listRoom);
        if (! needsSpare && capacity >= listRoom && slots >= slotsNeeded)
            return;

        std::unique_ptr<CorvaneMapping> spare;
        if (needsSpare)
        {
            spare = std::make_unique<CorvaneMapping> (mCore);
            spare->SetMessage (&placeholder);
        }
        KeyedMappingList roomier;
        if (capacity < listRoom)
            roomier = KeyedMappingList::WithRoom (KeyedMappingList::RoomFor (listRoom));
        std::vector<LearnStep> moreSlots;
        if (slots < slotsNeeded)
            moreSlots.resize (KeyedMappingList::RoomFor (slotsNeeded));

        const juce::ScopedLock sl (mLock);
        if (spare != nullptr)
        {
            if (spareMapping == nullptr)
                spareMapping = std::move (spare);
            else if (spareMapping->data.message == nullptr)
                std::swap (spareMapping->data.message, spare->data.message);
        }
        if (roomier.Capacity() > mappingList.Capacity())
            mappingList.TakeRoomOf (roomier);
        if (moreSlots.size() > learnSteps.size())
        {
            // The steps waiting for the undo manager keep their order; moving a slot allocates nothing.
            std::move (learnSteps.begin(), learnSteps.begin() + (std::ptrdiff_t) numLearnSteps, moreSlots.begin());
            learnSteps.swap (moreSlots);
        }
    }
}

CorvaneMapping::MapData ControlMappingManager::LearntRecord (const LearnStep& step)
{
    CorvaneMapping::MapData record (step.record);
    if (step.hasMessage)
        record.message = std::make_unique<juce::MidiMessage> (step.message);
    return record;
}

void ControlMappingManager::RecordLearnt (const std::vector<std::pair<int, CorvaneMapping::MapData>>& learnt)
{
    for (const auto& [kind, record] : learnt)
    {
        if (kind == ControllerMappingUndo::MAPPING_UNDO_ADD)
            RecordGlobalEdit (nullptr, &record);
        else
            RecordGlobalEdit (&record, nullptr);
    }
}

void ControlMappingManager::ServeRaisedFlags()
{
    // One update serves the flag and any update posted meanwhile.
    if (updateRaised.exchange (false, std::memory_order_acq_rel))
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    // A panel that changed (a module loaded or exchanged, a control made) has the routes' targets worked out here,
    // not by the audio thread.
    const std::lock_guard<std::mutex> routes (routesLock);
    if (ownedRoutes != nullptr)
        ResolveRoutes (*ownedRoutes);
    ReclaimRoutes();
}

void ControlMappingManager::PublishRoutes()
{
    // The list is read aside: no other thread changes it meanwhile, so the version read is the one of what is read.
    const ReadAside aside (*this);
    auto routes = std::make_unique<Routes>();
    routes->listVersion = listVersion.load (std::memory_order_acquire);
    routes->keys.reserve (mappingList.size());
    routes->routes.reserve (mappingList.size());
    routes->lives.reserve (mappingList.size());
    for (size_t i = 0; i < mappingList.size(); ++i)
    {
        const auto& mapping = *mappingList[i];
        // Only sources MIDI can match are played.
        if (mapping.sourceKey < 0)
            continue;
        routes->keys.push_back (mapping.sourceKey);
        routes->routes.push_back ({ mapping.data.controlName, mapping.data.min, mapping.data.max, mapping.data.curve,
                                    mapping.live.get() });
        routes->lives.push_back (mapping.live);
    }
    routes->present = std::make_unique<std::atomic<bool>[]> (routes->routes.size());

    const std::lock_guard<std::mutex> lock (routesLock);
    routesResolvedFor = 0;
    ResolveRoutes (*routes);
    // Counted readers read the pointer after counting: once none is counted, every later one reads these routes.
    publishedRoutes.store (routes.get());
    if (ownedRoutes != nullptr)
        retiredRoutes.push_back (std::move (ownedRoutes));
    ownedRoutes = std::move (routes);
    ReclaimRoutes();
}

void ControlMappingManager::ResolveRoutes (Routes& routes)
{
    auto* container = Container();
    if (container == nullptr)
        return;
    const auto version = container->Version();
    if (version == routesResolvedFor)
        return;
    // Every name once, whatever the number of its mappings: one pass over the panel and one over the parameters.
    std::vector<juce::String> names;
    std::vector<size_t> nameOf (routes.routes.size());
    {
        std::unordered_map<juce::String, size_t> indexOf;
        for (size_t i = 0; i < routes.routes.size(); ++i)
        {
            const auto [place, added] = indexOf.try_emplace (routes.routes[i].controlName, names.size());
            if (added)
                names.push_back (routes.routes[i].controlName);
            nameOf[i] = place->second;
        }
    }
    std::vector<std::pair<juce::int64, AutoParameter*>> found (names.size());
    container->ResolveNames (names, [&found] (size_t index, juce::int64 handle, AutoParameter* parameter) {
        found[index] = { handle, parameter };
    });
    for (size_t i = 0; i < routes.routes.size(); ++i)
    {
        auto& live = *routes.routes[i].live;
        live.handle.store (found[nameOf[i]].first);
        live.kept.store (found[nameOf[i]].second);
        live.resolvedFor.store (version, std::memory_order_release);
    }
    // A reader that still sees the older version's mark reads a presence of this panel, newer than its own view.
    routes.presentFor.store (0, std::memory_order_release);
    for (size_t i = 0; i < routes.routes.size(); ++i)
        routes.present[i].store (found[nameOf[i]].first != 0 || found[nameOf[i]].second != nullptr,
                                 std::memory_order_relaxed);
    routes.presentFor.store (version, std::memory_order_release);
    routesResolvedFor = version;
}

void ControlMappingManager::ReclaimRoutes()
{
    if (! retiredRoutes.empty() && routesReaders.load() == 0)
        retiredRoutes.clear();
}

void ControlMappingManager::GiveLearntSince (std::uint64_t point)
{
    // The sources learnt after the point that the change took out, in the order they were learnt; one that is in the
    // list again (the change brought it, or it was learnt after the change) is not learnt twice.
    MappingList learnt;
    {
        const juce::ScopedLock edit (editLock);
        for (auto& mapping : learntAndReplaced)
            if (mapping->learntAt > point)
                learnt.push_back (std::move (mapping));
        learntAndReplaced.clear();
    }
    if (learnt.empty())
        return;
    std::stable_sort (learnt.begin(), learnt.end(),
                      [] (const auto& a, const auto& b) { return a->learntAt < b->learntAt; });

    MappingList replaced;
    for (auto& mapping : learnt)
    {
        const ReadAside aside (*this);
        // As a learn: the control's first mapping gives way to the learnt source, which comes last, for the control of
        // its name on the panel as it is now.
        const int existing = mappingList.FirstOf (mapping->data.controlName);
        if (existing >= 0 && mappingList[(size_t) existing]->data.HasSameSourceAndControl (mapping->data))
            continue;
        if (const auto handle = HandleOfControlNamed (mapping->data.controlName); handle != 0)
            mapping->data.controlID = handle;
        auto copy = std::make_unique<CorvaneMapping> (*mapping);
        copy->learntAt = mapping->learntAt;
        MappingList added;
        added.push_back (std::move (copy));
        auto order = AllBut (mappingList.size(), existing >= 0 ? (size_t) existing : ADDED);
        order.push_back (ADDED);
        auto left = SwapInAside (order, std::move (added));
        std::move (left.begin(), left.end(), std::back_inserter (replaced));
    }
    PrepareForLearning();
    triggerAsyncUpdate();
}

void ControlMappingManager::RebindToPanel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<std::pair<size_t, juce::int64>> moved;
    {
        const ReadAside aside (*this);
        for (size_t i = 0; i < mappingList.size(); ++i)
        {
            const auto& data = mappingList[i]->data;
            if (const auto handle = HandleOfControlNamed (data.controlName); handle != 0 && handle != data.controlID)
                moved.emplace_back (i, handle);
        }
        juce::String targetName;
        {
            const juce::ScopedLock sl (mLock);
            targetName = learnTargetName;
        }
        const auto target = targetName.isNotEmpty() ? HandleOfControlNamed (targetName) : 0;
        // Only handles change, under the lock: no record is made or freed.
        const juce::ScopedLock sl (mLock);
        for (const auto& [index, handle] : moved)
            mappingList[index]->data.controlID = handle;
        if (target != 0 && learnTargetName == targetName)
            learnTargetID = target;
        if (! moved.empty())
            recordsChanged = true;
    }
    if (! moved.empty())
        triggerAsyncUpdate();
}

void ControlMappingManager::handleAsyncUpdate()
{
    // A source learnt while the list was read aside, when no MIDI event has learnt it since.
    LearnWaitingSource();

    juce::OwnedArray<juce::UndoableAction> steps;
    std::vector<std::pair<int, CorvaneMapping::MapData>> learnt;
    bool learnModeEnded = false, changed = false, recordChanged = false;
    juce::int64 learnedControl = 0;
    {
        const juce::ScopedLock sl (mLock);
        for (size_t i = 0; i < numLearnSteps; ++i)
        {
            learnt.emplace_back (learnSteps[i].kind, LearntRecord (learnSteps[i]));
            steps.add (new ControllerMappingUndo (mCore, static_cast<ControllerMappingUndo::Kind> (learnt.back().first),
                                                  learnt.back().second));
        }
        numLearnSteps = 0;
        learnModeEnded = std::exchange (learnModeEndedHere, false);
        learnedControl = std::exchange (learnedControlToRepaint, 0);
        changed = std::exchange (listChanged, false);
        recordChanged = std::exchange (recordsChanged, false);
    }
    // A list a learn changed on the audio thread is played under the lock until its routes are made again.
    bool routesStale = false;
    {
        const std::lock_guard<std::mutex> routes (routesLock);
        routesStale = ownedRoutes == nullptr || ownedRoutes->listVersion != listVersion.load();
    }
    if (routesStale)
        PublishRoutes();
    // What was learnt is the musician's change, for the global file too.
    RecordLearnt (learnt);
    PublishLearnState();
    // An update that finds nothing changed (a reader aside let go, a source already mapped) does no pass over the
    // list: the badges stay as they are.
    const bool badgesChanged = changed && PublishBadges();
    PrepareForLearning();

    if (auto* container = Container())
    {
        if (learnedControl != 0)
            if (auto control = container->GetKXComponent (learnedControl))
                control->thread_safe_repaint ({}, true);
        if (learnModeEnded || badgesChanged)
            container->RepaintAll();
    }
    if (learnModeEnded)
    {
        RepaintEditorDeferred();
        sendChangeMessage();
    }

    // Already performed: the undo manager only records them, in the order they were learnt.
    PerformSteps (steps);
    if (table != nullptr && (changed || recordChanged))
    {
        table->updateContent();
        table->repaint();
    }
    SaveGlobalMappings();
}

//==============================================================================
bool ControlMappingManager::LearnKey (int keyCode, juce::OwnedArray<juce::UndoableAction>& steps,
                                     juce::int64& repaintId)
{
    // The caller reads the list aside: nothing but this thread changes the list or the learn fields until the swap.
    juce::String targetName;
    juce::int64 targetId = 0;
    {
        const juce::ScopedLock sl (mLock);
        targetName = learnTargetName;
        targetId = learnTargetID;
    }
    if (targetId == 0)
        return false;

    const int existing = mappingList.FirstOf (targetName);
    if (existing >= 0)
    {
        const auto& current = mappingList[(size_t) existing]->data;
        if (current.controlType == MAP_TYPE_KEYBOARD && current.keycode == keyCode)
            return true;
        steps.add (new ControllerMappingUndo (mCore, ControllerMappingUndo::MAPPING_UNDO_REMOVE, current));
        RecordGlobalEdit (&current, nullptr);
    }

    MappingList added;
    added.push_back (std::make_unique<CorvaneMapping> (mCore));
    auto& learnt = *added.back();
    learnt.data.controlType = MAP_TYPE_KEYBOARD;
    learnt.data.keycode = keyCode;
    learnt.data.controlName = targetName;
    learnt.data.controlID = targetId;
    learnt.data.isGlobal = NewMappingsAreGlobal();
    learnt.RefreshSourceKey();
    steps.add (new ControllerMappingUndo (mCore, ControllerMappingUndo::MAPPING_UNDO_ADD, learnt.data));
    RecordGlobalEdit (nullptr, &learnt.data);

    // The replaced mapping leaves and the learnt one comes last in one swap; the replaced one is freed here.
    std::vector<size_t> order;
    order.reserve (mappingList.size() + 1);
    for (size_t i = 0; i < mappingList.size(); ++i)
        if ((int) i != existing)
            order.push_back (i);
    order.push_back (ADDED);
    SwapInAside (order, std::move (added));
    repaintId = targetId;
    return true;
}

bool ControlMappingManager::OnKeyboardMessage (int keyCode, bool isKeyDown)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::OwnedArray<juce::UndoableAction> steps;
    juce::int64 repaintId = 0;
    bool consumed = false, endsOneShot = false;

    // The controls are driven after the list is read: the module hears their values on this thread, under no lock.
    struct Drive
    {
        juce::String controlName;
        double min, max;
    };
    std::vector<Drive> drives;
    {
        // The list is searched aside, and a learnt key's list built beside it: the audio thread never waits for
        // either.
        const ReadAside aside (*this);
        bool learning = false, oneShot = false;
        {
            const juce::ScopedLock sl (mLock);
            learning = learnMode;
            oneShot = learnOneShot;
        }
        if (learning)
        {
            consumed = LearnKey (keyCode, steps, repaintId);
            endsOneShot = consumed && oneShot;
        }
        else
        {
            for (const auto& mapping : mappingList)
                if (mapping->data.controlType == MAP_TYPE_KEYBOARD && mapping->data.keycode == keyCode)
                    drives.push_back ({ mapping->data.controlName, mapping->data.min, mapping->data.max });
            consumed = ! drives.empty();
            if (consumed)
            {
                // Only this thread changes the held keys: their room is made before the lock is taken.
                heldKeys.ensureStorageAllocated (heldKeys.size() + 1);
                const juce::ScopedLock sl (mLock);
                if (isKeyDown)
                    heldKeys.addIfNotAlreadyThere (keyCode);
                else
                    heldKeys.removeAllInstancesOf (keyCode);
            }
        }
    }

    if (repaintId != 0)
    {
        PrepareForLearning();
        PublishBadges();
        if (auto* control = FindControlById (repaintId))
            control->thread_safe_repaint ({}, false);
        PerformSteps (steps);
        triggerAsyncUpdate();
    }
    if (endsOneShot)
    {
        SetLearnMode (false);
        OnKeyboardMessage (keyCode, true);
        OnKeyboardMessage (keyCode, false);
    }

    for (const auto& drive : drives)
    {
        auto* control = FindControlByName (drive.controlName);
        if (control == nullptr)
            continue;
        double v = isKeyDown ? 1.0 : 0.0;
        if (IsToggleRule (*control))
        {
            if (! isKeyDown)
                continue;
            v = control->valueModel.Value() >= 0.5 ? 0.0 : 1.0;
        }
        control->thread_safe_SetComponentNormalizedValue (drive.min + v * (drive.max - drive.min), true, true, true);
    }
    return consumed;
}

bool ControlMappingManager::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (OnKeyboardMessage (key.getKeyCode(), true))
        return true;
    auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr;
    if (module == nullptr)
        return false;
    auto press = key;
    return module->Notify (nullptr, NOTIFY_KEY_NOT_MAPPED, 0, 0, 0,
                           juce::KeyPress::isKeyCurrentlyDown (key.getKeyCode()) ? 1.0 : 0.0, &press);
}

bool ControlMappingManager::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (isKeyDown)
        return false;
    juce::Array<int> held;
    {
        const juce::ScopedLock sl (mLock);
        held = heldKeys;
    }

    // A letter held while Shift changed its case is still down under its other case.
    const auto otherCase = [] (int key) {
        if (key >= 'A' && key <= 'Z')
            return key - 'A' + 'a';
        if (key >= 'a' && key <= 'z')
            return key - 'a' + 'A';
        return key;
    };
    bool consumed = false;
    for (int i = held.size(); --i >= 0;)
    {
        const int key = held.getUnchecked (i);
        if (juce::KeyPress::isKeyCurrentlyDown (key) || juce::KeyPress::isKeyCurrentlyDown (otherCase (key)))
            continue;
        consumed = OnKeyboardMessage (key, false) || consumed;
    }
    return consumed;
}

//==============================================================================
std::function<void()> ControlMappingManager::whileSaveReadsAsideForTests;

void ControlMappingManager::SavePacked (juce::ValueTree tree, int mode) const
{
    // Taken before the list's lock, never under it.
    const std::lock_guard<std::mutex> cacheLock (saveCache->lock);
    auto& cache = saveCache->modes[juce::jlimit (0, 2, mode)];
    auto& chosen = cache.saved;
    bool changed = cache.packed == nullptr;
    {
        // The comparison with the last save and the copy of what differs read the records aside, so that the audio
        // thread never waits for a save's pass over the whole list. The aside reading changes nothing of the list.
        const ReadAside aside (const_cast<ControlMappingManager&> (*this));
        chosen.reserve (mappingList.size());
        size_t count = 0;
        for (size_t i = 0; i < mappingList.size(); ++i)
            if (const auto& data = mappingList[i]->data; SaveWants (mode, data))
            {
                if (count < chosen.size() && chosen[count].index == i && chosen[count].Holds (data))
                {
                    ++count;
                    continue;
                }
                changed = true;
                if (count == chosen.size())
                    chosen.emplace_back();
                chosen[count].index = i;
                chosen[count].CopyFrom (data);
                ++count;
            }
        if (count != chosen.size())
        {
            changed = true;
            chosen.erase (chosen.begin() + (std::ptrdiff_t) count, chosen.end());
        }
        if (whileSaveReadsAsideForTests)
            whileSaveReadsAsideForTests();
    }
    if (chosen.empty())
    {
        cache.packed = nullptr;
        return;
    }
    if (! changed)
    {
        PackedChildren::Attach (tree, cache.packed);
        return;
    }

    // Written as the trees of `Save` would be: the same properties, in the same order, of the same kinds.
    PackedChildren::Writer out (chosen.size() * PACKED_BYTES_PER_MAPPING);
    for (const auto& entry : chosen)
        WriteMappingChild (out, (juce::int64) entry.index, entry.fields, entry.Bytes(), entry.numBytes);
    cache.packed = out.Finish();
    PackedChildren::Attach (tree, cache.packed);
}

void ControlMappingManager::Save (juce::ValueTree tree, int mode) const
{
    // The packed children, read back as trees: one format, one writer.
    juce::ValueTree packed ("mappings");
    SavePacked (packed, mode);
    if (PackedChildren::Of (packed) == nullptr)
        return;
    juce::MemoryOutputStream bytes;
    PackedChildren::WriteTree (packed, bytes);
    juce::ValueTree read;
    juce::String error;
    if (! BoundedValueTreeReader::Read (bytes.getData(), bytes.getDataSize(), read, error))
    {
        jassertfalse;
        return;
    }
    std::vector<juce::ValueTree> children (read.begin(), read.end());
    read.removeAllChildren (nullptr);
    for (auto& child : children)
        tree.appendChild (child, nullptr);
}

std::unique_ptr<CorvaneMapping> ControlMappingManager::ReadMapping (const juce::ValueTree& child) const
{
    auto mapping = std::make_unique<CorvaneMapping> (mCore);
    auto& data = mapping->data;
    const auto& names = Names();
    data.controlName = CheckedNumber::TextOf (child.getProperty (names.controlName));
    const auto handle = HandleOfControlNamed (data.controlName);
    if (handle == 0)
        return mapping;

    data.controlID = handle;
    data.min = ReadNumber (child, names.min, 0.0);
    if (data.min > 1.0)
        data.min = 0.0;
    data.max = ReadNumber (child, names.max, 1.0);
    if (data.max > 1.0)
        data.max = 1.0;
    data.curve = ReadNumber (child, names.curve, 0.0);
    data.controlType = CheckedNumber::FromVar (child.getProperty (names.controlType, (int) MAP_TYPE_NONE),
                                               (int) MAP_TYPE_NONE);
    if (data.controlType == MAP_TYPE_PERFORM)
        data.perfControllerName = CheckedNumber::TextOf (child.getProperty (names.perfControllerName));
    else if (data.controlType == MAP_TYPE_KEYBOARD)
        data.keycode = CheckedNumber::FromVar (child.getProperty (names.keycode), 0);
    else if (data.controlType == MAP_TYPE_MIDI)
        if (const auto* bytes = child.getProperty (names.data).getBinaryData())
        {
            juce::MidiMessage source;
            if (MappingSources::MakeSourceMessage (static_cast<const juce::uint8*> (bytes->getData()),
                                                   (int) juce::jmin (bytes->getSize(), (size_t) 0x7fffffff), 0.0,
                                                   true, source))
                mapping->SetMessage (&source);
        }
    data.isGlobal = child.getProperty (names.isGlobal, true);
    mapping->RefreshSourceKey();
    return mapping;
}

namespace
{
/** A number of a packed child, as ReadNumber reads it from a tree. */
double PackedNumber (const PackedChildren::Value* value, double fallback)
{
    if (value == nullptr)
        return fallback;
    const double number = value->IsDouble() ? value->Double() : (double) value->ToVar();
    return std::isfinite (number) ? number : fallback;
}

/** A whole number of a packed child, as CheckedNumber::FromVar reads it from a tree. */
int PackedWhole (const PackedChildren::Value* value, int fallback)
{
    if (value == nullptr)
        return CheckedNumber::FromVar (juce::var(), fallback);
    return value->IsInt() ? value->Int() : CheckedNumber::FromVar (value->ToVar(), fallback);
}
} // namespace

/** The texts of a packed list's names, each made once, and the control each names. */
struct ControlMappingManager::PackedNames
{
    struct Named
    {
        juce::String text;
        juce::int64 handle = 0;
        bool lookedUp = false;
    };
    std::unordered_map<std::string_view, Named> known;
};

std::unique_ptr<CorvaneMapping> ControlMappingManager::ReadMapping (const PackedChildren::Value* properties,
                                                                   int numProperties, PackedNames& names) const
{
    // The last value of each name, as a tree read from the same bytes holds it.
    const PackedChildren::Value *controlName = nullptr, *min = nullptr, *max = nullptr, *curve = nullptr,
                                *controlType = nullptr, *perfControllerName = nullptr, *keycode = nullptr,
                                *bytes = nullptr, *isGlobal = nullptr;
    for (int i = 0; i < numProperties; ++i)
    {
        const auto& property = properties[i];
        const auto name = property.name;
        if (name == "controlName")             controlName = &property;
        else if (name == "controller_min")     min = &property;
        else if (name == "controller_max")     max = &property;
        else if (name == "curve")              curve = &property;
        else if (name == "controlType")        controlType = &property;
        else if (name == "perfControllerName") perfControllerName = &property;
        else if (name == "keycode")            keycode = &property;
        else if (name == "data")               bytes = &property;
        else if (name == "isGlobal")           isGlobal = &property;
    }
    const auto text = [&names] (const PackedChildren::Value* value) -> PackedNames::Named* {
        if (value == nullptr || ! value->IsText())
            return nullptr;
        const auto bytes = value->Text();
        auto found = names.known.find (bytes);
        if (found == names.known.end())
            found = names.known.emplace (bytes, PackedNames::Named { juce::String::fromUTF8 (bytes.data(),
                                                                                             (int) bytes.size()) })
                        .first;
        return &found->second;
    };

    auto mapping = std::make_unique<CorvaneMapping> (mCore);
    auto& data = mapping->data;
    juce::int64 handle = 0;
    if (auto* named = text (controlName))
    {
        data.controlName = named->text;
        if (! std::exchange (named->lookedUp, true))
            named->handle = HandleOfControlNamed (named->text);
        handle = named->handle;
    }
    else
    {
        data.controlName = controlName != nullptr ? CheckedNumber::TextOf (controlName->ToVar()) : juce::String();
        handle = HandleOfControlNamed (data.controlName);
    }
    if (handle == 0)
        return mapping;

    data.controlID = handle;
    data.min = PackedNumber (min, 0.0);
    if (data.min > 1.0)
        data.min = 0.0;
    data.max = PackedNumber (max, 1.0);
    if (data.max > 1.0)
        data.max = 1.0;
    data.curve = PackedNumber (curve, 0.0);
    data.controlType = controlType != nullptr ? PackedWhole (controlType, (int) MAP_TYPE_NONE) : (int) MAP_TYPE_NONE;
    if (data.controlType == MAP_TYPE_PERFORM)
    {
        if (const auto* named = text (perfControllerName))
            data.perfControllerName = named->text;
        else if (perfControllerName != nullptr)
            data.perfControllerName = CheckedNumber::TextOf (perfControllerName->ToVar());
    }
    else if (data.controlType == MAP_TYPE_KEYBOARD)
        data.keycode = PackedWhole (keycode, 0);
    else if (data.controlType == MAP_TYPE_MIDI && bytes != nullptr && bytes->IsBinary())
    {
        juce::MidiMessage source;
        if (MappingSources::MakeSourceMessage (bytes->payload, (int) juce::jmin (bytes->size, (size_t) 0x7fffffff), 0.0,
                                               true, source))
            mapping->SetMessage (&source);
    }
    if (isGlobal == nullptr)
        data.isGlobal = true;
    else
        data.isGlobal = isGlobal->IsBool() ? isGlobal->Bool() : (bool) isGlobal->ToVar();
    mapping->RefreshSourceKey();
    return mapping;
}

ControlMappingManager::MappingList ControlMappingManager::ReadMappings (const juce::ValueTree& tree) const
{
    MappingList read;
    for (const auto& child : tree)
        read.push_back (ReadMapping (child));
    // Packed children come after the tree's own, as they are written.
    if (const auto packed = PackedChildren::Of (tree))
    {
        read.reserve (read.size() + (size_t) packed->NumChildren());
        PackedNames names;
        packed->ForEachChild ([&] (const PackedChildren::Value* properties, int numProperties) {
            read.push_back (ReadMapping (properties, numProperties, names));
        });
    }
    return read;
}

void ControlMappingManager::Load (const juce::ValueTree& tree, bool clearPresetMappings)
{
    // The preset's own mappings leave in the same swap that brings the read ones.
    ReplaceMappings (clearPresetMappings ? Keep::globalAndUnknown : Keep::all, ReadMappings (tree));
}

void ControlMappingManager::Restore (const juce::ValueTree& tree)
{
    ReplaceMappings (Keep::none, ReadMappings (tree));
}

juce::File ControlMappingManager::GlobalMappingsFile()
{
    auto* prefs = KXPrefs::getWithoutCreating();
    if (prefs == nullptr)
        return {};
    return juce::File (prefs->GetUserApplicationFolder (SETTINGS_FOLDER, false)).getChildFile (GLOBAL_MAPPINGS_FILE);
}

void ControlMappingManager::RecordGlobalEdit (const CorvaneMapping::MapData* before,
                                              const CorvaneMapping::MapData* after)
{
    const juce::ScopedLock sl (globalFileLock);
    globalEdits.Record (before, after);
}

void ControlMappingManager::SaveGlobalMappings()
{
    WriteGlobalMappings (false);
}

void ControlMappingManager::WriteGlobalMappings (bool last)
{
    const juce::ScopedLock sl (globalFileLock);
    // Only the musician's changes reach the file: with none, nothing is read or written.
    if (globalEdits.IsEmpty())
        return;
    if (! RemembersGlobalMappings())
    {
        // Changes made while the file is not used are not kept for later.
        globalEdits.Clear();
        return;
    }
    const auto file = GlobalMappingsFile();
    if (file == juce::File())
        return;
    if (! file.getParentDirectory().createDirectory())
    {
        FileLayer::WriteResult result;
        result.cause = "cannot make the folder " + file.getParentDirectory().getFullPathName();
        juce::Logger::writeToLog ("ControlMappingManager::SaveGlobalMappings: " + result.cause);
        FileLayer::TellMusician (juce::translate ("Your MIDI mappings"), file, result);
        return;
    }

    // Read again under the lock between processes, as another instance may have changed it since; the layer never
    // writes over it while it cannot be read, and never waits for another process on this thread but at the last
    // write, and then for a bounded time.
    FileLayer::WriteOptions options;
    options.lockWaitMs = last ? FileLayer::LAST_WRITE_LOCK_WAIT_MS : 0;
    options.writeUnlockedAfterWait = last;
    const auto result = FileLayer::WriteMerged (
        file, MAX_GLOBAL_FILE_BYTES, [this] (const FileLayer::ReadResult& current, juce::MemoryBlock& merged) {
            PackedChildren::Ptr present;
            if (current.IsRead())
            {
                juce::ValueTree tree;
                juce::String error;
                if (! BoundedValueTreeReader::Read (current.bytes.getData(), current.bytes.getSize(), tree, error,
                                                    BoundedValueTreeReader::MAX_NODES, "mappings")
                    || ! tree.hasType ("mappings"))
                    return false;
                present = PackedChildren::Of (tree);
            }
            merged = globalEdits.Merge (present.get());
            return true;
        },
        options);
    if (result.Saved())
    {
        globalEdits.Clear();
        return;
    }
    if (result.outcome == FileLayer::WriteOutcome::busy)
    {
        // Kept for the next try, and written once the other process lets go.
        busyRetry.startTimer (FileLayer::BUSY_RETRY_MS);
        return;
    }
    // The changes stay for the next write; the musician hears of it once.
    FileLayer::TellMusician (juce::translate ("Your MIDI mappings"), file, result);
}

void ControlMappingManager::LoadGlobalMappings()
{
    const auto file = GlobalMappingsFile();
    if (file == juce::File() || ! file.getParentDirectory().createDirectory() || ! RemembersGlobalMappings())
        return;

    // A damaged file is moved aside by the next write, never written over.
    juce::ValueTree tree;
    const auto read = FileLayer::ReadTree (file, MAX_GLOBAL_FILE_BYTES, tree, BoundedValueTreeReader::MAX_NODES,
                                           "mappings");
    if (! read.IsRead())
    {
        if (read.state != FileLayer::ReadState::absent)
            juce::Logger::writeToLog ("ControlMappingManager::LoadGlobalMappings: " + file.getFullPathName()
                                      + " is not read (" + read.cause + ")");
        return;
    }
    Load (tree, false);
}

//==============================================================================
juce::String ControlMappingManager::getCellText (const CorvaneMapping& mapping, int column)
{
    switch (column)
    {
        case COLUMN_NAME:  return mapping.DisplayName();
        case COLUMN_TYPE:  return mapping.GetTypeString();
        case COLUMN_VALUE: return mapping.GetDataDisplayString (false);
        default:           return {};
    }
}

void ControlMappingManager::PublishLearnState()
{
    const juce::ScopedLock sl (mLock);
    overlay.learning = learnMode;
    overlay.oneShot = learnOneShot;
    overlay.targetName = learnTargetName;
}

bool ControlMappingManager::PublishBadges()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! overlay.learning)
    {
        overlay.badgesStale = true;
        return false;
    }

    // The texts are made from the records read aside, without the lock.
    std::unordered_map<juce::String, juce::String> badges;
    {
        const ReadAside aside (*this);
        badges.reserve (mappingList.size());
        for (const auto& mapping : mappingList)
            if (badges.find (mapping->data.controlName) == badges.end())
                badges.emplace (mapping->data.controlName, mapping->GetDataDisplayString (true));
    }

    overlay.badgesStale = false;
    if (badges == overlay.badges)
        return false;
    overlay.badges = std::move (badges);
    return true;
}

void ControlMappingManager::PaintLearnModeOnControl (juce::Graphics& g, KXComponent* control)
{
    // Only the overlay's copy is read: a paint never waits for the lock the audio thread takes, nor holds it up.
    if (control == nullptr || control->controllerID < 0 || ! overlay.learning)
        return;

    const bool isTarget = control->name == overlay.targetName;
    if (! isTarget && overlay.oneShot)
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
        box = { centre.x - PATH_LABEL_WIDTH / 2, centre.y - PATH_LABEL_HEIGHT / 2, PATH_LABEL_WIDTH, PATH_LABEL_HEIGHT };
    }

    const auto badge = overlay.badges.find (control->name);
    if (badge == overlay.badges.end())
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
    g.drawFittedText (badge->second, box, juce::Justification::centred, OVERLAY_MAX_LINES);
}

//==============================================================================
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
