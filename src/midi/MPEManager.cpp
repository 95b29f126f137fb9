/*
 * Holds which control answers to which MPE dimension, together with the pitch-bend setting, and
 * turns the values the module reports into per-channel writes in the controls' records. An
 * assignment edit changes the list under `mLock`, releases it, and only then records its undo step
 * and informs the control, the module and the side tab. OnMPEMessage walks the same list under the
 * same lock. The undo actions come back through the manager's own methods with undo recording off,
 * so replaying a step does not record another.
 */
#include "midi/MPEManager.h"

#include "core/base/ThreadRules.h"
#include "core/interface/KXModule.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/TabbedPanel.h"
#include "prefs/KXPrefs.h"

#include <cmath>

namespace
{
// Both colours are opaque ARGB values; the wash becomes see-through only when HIGHLIGHT_OPACITY is
// applied in painting.
constexpr juce::uint32 HIGHLIGHT_WASH = 0xFF33559D;
constexpr juce::uint32 BADGE_FILL = 0xFFFFE600;
constexpr float HIGHLIGHT_OPACITY = 0.5f;
constexpr int BADGE_MAX_WIDTH = 25;
constexpr int BADGE_MAX_LINES = 3;

void RepaintWhole (KXComponent* control, bool forceDeferred)
{
    if (control != nullptr)
        control->thread_safe_repaint ({}, forceDeferred);
}
} // namespace

MPEManager::MPEManager (KXCore* owner, int range) : pitchBendRange (range), core (owner) {}

MPEManager::~MPEManager()
{
    // Waits for an OnMPEMessage pass that is still walking the list before emptying it.
    const juce::ScopedLock sl (mLock);
    mappings.clear();
}

//==============================================================================
int MPEManager::IndexOf (const KXComponent* control) const
{
    // The handle as well: a control made later at a freed control's address must not inherit its assignment.
    for (int i = 0; i < mappings.size(); ++i)
        if (mappings.getReference (i).component == control && control != nullptr
            && mappings.getReference (i).controlID == control->id)
            return i;
    // Also the answer for a null control. This method takes no lock itself: the caller holds
    // `mLock` and uses the index before releasing it, since another edit may shift the list.
    return -1;
}

bool MPEManager::GetItem (const KXComponent* control, TMPEMapping& out) const
{
    const juce::ScopedLock sl (mLock);
    const int index = IndexOf (control);
    if (index < 0)
        return false;
    // Copied out under the lock, because a reference into the array could dangle as soon as
    // another thread edits the list.
    out = mappings.getReference (index);
    return true;
}

bool MPEManager::GetItem (int index, TMPEMapping& out) const
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (index, mappings.size()))
        return false;
    out = mappings.getReference (index);
    return true;
}

int MPEManager::NumMappings() const
{
    const juce::ScopedLock sl (mLock);
    return mappings.size();
}

juce::UndoManager* MPEManager::GetUndoManager() const
{
    return core != nullptr ? &core->GetUndoManager() : nullptr;
}

void MPEManager::NotifyModule (int code, double value) const
{
    // The pointer is loaded once, so the one tested for null is the one called.
    if (auto* module = core != nullptr ? core->mModule.load() : nullptr)
        module->Notify (nullptr, code, 0, 0, 0, value, nullptr);
}

void MPEManager::UpdateTab() const
{
    // The side tab window exists only while it shows; its MPE page follows every change.
    auto* view = core != nullptr ? core->GetView() : nullptr;
    if (view == nullptr)
        return;
    if (ThreadRules::IsMessageThread())
    {
        view->UpdateMPETab();
        return;
    }
    // A preset applied on the host's thread: the page follows on the message thread, while the view lives.
    juce::Component::SafePointer<juce::Component> target (core->GetEditorComponent());
    // The lambda gets a copy of the pointer instead of `this`, and follows it only after the
    // SafePointer shows that the editor still exists.
    auto* owner = core;
    juce::MessageManager::callAsync ([target, owner] {
        if (target != nullptr && owner->GetView() != nullptr)
            owner->GetView()->UpdateMPETab();
    });
}

//==============================================================================
void MPEManager::AddOrUpdateMapping (KXComponent* control, const TMPEMapping& record, bool addUndo)
{
    if (control == nullptr)
        return;

    // The list names the control it is handed, whatever the record held.
    auto stored = record;
    stored.component = control;
    stored.controlID = control->id;

    // Decided and filled under the lock, then used after it is released, when the list itself may
    // already have changed.
    bool added = false;
    TMPEMapping previous;
    {
        const juce::ScopedLock sl (mLock);
        const int index = IndexOf (control);
        added = index < 0;
        if (added)
        {
            mappings.add (stored);
        }
        else
        {
            previous = mappings.getReference (index);
            mappings.getReference (index) = stored;
        }
    }

    if (auto* undoManager = addUndo ? GetUndoManager() : nullptr)
    {
        undoManager->beginNewTransaction (added ? "Add MPE" : "Change MPE");
        // UndoManager takes ownership of the action and calls its perform() at once; the edit is
        // already in the list, so that first call only clears skipFirstPerform. An addition needs
        // one record, a change needs the old and the new.
        undoManager->perform (added ? new MPEUndo (core, MPEUndo::MPE_UNDO_ADD, stored)
                                    : new MPEUndo (core, previous, stored));
    }
    // Points at a local copy, so the address is good only for the length of this call.
    control->SetMPEInfo (&stored);
    if (added)
        NotifyModule (NOTIFY_ASSIGNMENTS, 0.0);
    UpdateTab();
    RepaintWhole (control, false);
}

void MPEManager::AddOrUpdateMapping (KXComponent* control, int paramType, int polarity, int relativeMode, bool)
{
    if (control == nullptr)
        return;

    TMPEMapping record;
    record.controlID = control->id;
    // The name is what MPEUndo looks the control up by, so a record without it could not be undone
    // to the right control. Fields not set here keep the defaults of TMPEMapping.
    record.controlName = control->name;
    record.component = control;
    record.paramType = paramType;
    record.polarity = polarity;
    record.relativeMode = relativeMode;
    AddOrUpdateMapping (control, record, true);
}

void MPEManager::RemoveMapping (KXComponent* control, bool addUndo, bool)
{
    bool removed = false;
    TMPEMapping copy;
    {
        const juce::ScopedLock sl (mLock);
        const int index = control != nullptr ? IndexOf (control) : -1;
        if (index >= 0)
        {
            // Copied before the removal, since the undo step needs the full record to put the
            // assignment back.
            copy = mappings.getReference (index);
            mappings.remove (index);
            removed = true;
        }
    }

    if (removed)
    {
        if (auto* undoManager = addUndo ? GetUndoManager() : nullptr)
        {
            undoManager->beginNewTransaction ("Remove MPE");
            undoManager->perform (new MPEUndo (core, MPEUndo::MPE_UNDO_REMOVE, copy));
        }
        // `control` cannot be null here, as `removed` is set only after IndexOf has found it.
        control->SetMPEInfo (nullptr);
        RepaintWhole (control, true);
    }
    UpdateTab();
    NotifyModule (NOTIFY_ASSIGNMENTS, 0.0);
}

void MPEManager::RemoveMapping (int index, bool addUndo, bool)
{
    bool removed = false;
    TMPEMapping copy;
    {
        const juce::ScopedLock sl (mLock);
        if (juce::isPositiveAndBelow (index, mappings.size()))
        {
            // The copy is the only way to the control once the entry is gone, as the caller gave
            // just an index.
            copy = mappings.getReference (index);
            mappings.remove (index);
            removed = true;
        }
    }

    if (removed)
    {
        if (auto* undoManager = addUndo ? GetUndoManager() : nullptr)
            undoManager->perform (new MPEUndo (core, MPEUndo::MPE_UNDO_REMOVE, copy));
        if (copy.component != nullptr)
        {
            RepaintWhole (copy.component, false);
            copy.component->SetMPEInfo (nullptr);
        }
    }
    UpdateTab();
    NotifyModule (NOTIFY_ASSIGNMENTS, 0.0);
}

void MPEManager::Clear (bool addUndo)
{
    // Opened before any removal, so that the indexed RemoveMapping and the two pitch setters,
    // which are told not to begin a transaction, all land in this one.
    if (auto* undoManager = addUndo ? GetUndoManager() : nullptr)
        undoManager->beginNewTransaction ("Clear MPE");

    // Going from the last index down, a removal shifts no entry that is still to be visited. Each
    // call takes and releases the lock by itself, so the module is notified outside it.
    for (int i = NumMappings(); --i >= 0;)
        RemoveMapping (i, addUndo);

    SetPitchBendRange (DEFAULT_PITCH_BEND_RANGE, addUndo, false);
    SetPitchUsePitchBend (true, addUndo, false);
    UpdateTab();
}

void MPEManager::ForgetControl (const KXComponent* control)
{
    const juce::ScopedLock sl (mLock);
    // Compares the address alone, unlike IndexOf, so that no entry pointing at the departing
    // control remains for OnMPEMessage to follow. The loop runs backwards because remove() closes
    // the gap.
    for (int i = mappings.size(); --i >= 0;)
        if (mappings.getReference (i).component == control)
            mappings.remove (i);
}

//==============================================================================
int MPEManager::LimitPitchBendRange (int range)
{
    // A request of 120 gives 96, 50 stays 50, and 1 or a negative number gives 2.
    const int limited = juce::jmin (range, MAX_PITCH_BEND_RANGE);
    return limited <= MIN_PITCH_BEND_RANGE ? MIN_PITCH_BEND_RANGE : limited;
}

void MPEManager::StorePitch (bool on, int range)
{
    {
        // Both fields change under one lock. The notification below uses the arguments, not the
        // fields, so it reports exactly what this call stored.
        const juce::ScopedLock sl (mLock);
        usesPitchBend = on;
        pitchBendRange = range;
    }
    NotifyModule (NOTIFY_PITCH_RANGE, on ? (double) range : 0.0);
}

void MPEManager::SetPitchUsePitchBend (bool on, bool addUndo, bool newTransaction)
{
    if (on == usesPitchBend)
        return;

    if (auto* undoManager = addUndo ? GetUndoManager() : nullptr)
    {
        if (newTransaction)
            undoManager->beginNewTransaction ("Use MPE Pitch Range");
        // Built before StorePitch, while `usesPitchBend` still has its old value. Off is written
        // as 0: switching off at range 48 records 48 to 0, and switching on again records 0 to 48.
        undoManager->perform (new MPEPitchUndo (core, usesPitchBend ? pitchBendRange : 0, on ? pitchBendRange : 0));
    }
    StorePitch (on, pitchBendRange);
    UpdateTab();
}

void MPEManager::SetPitchBendRange (int range, bool addUndo, bool newTransaction)
{
    // Both parts must hold: asking for the current range while pitch bend is off still has to turn
    // it on.
    if (range == pitchBendRange && usesPitchBend)
        return;

    if (auto* undoManager = addUndo ? GetUndoManager() : nullptr)
    {
        if (newTransaction)
            undoManager->beginNewTransaction ("Set MPE Pitch Range");
        undoManager->perform (new MPEPitchUndo (core, pitchBendRange, range));
    }
    StorePitch (true, LimitPitchBendRange (range));
    UpdateTab();
}

void MPEManager::ApplyPitchValue (int value)
{
    if (value != 0)
    {
        if (value == pitchBendRange && usesPitchBend)
            return;
        StorePitch (true, LimitPitchBendRange (value));
    }
    else
    {
        if (! usesPitchBend)
            return;
        // The range is kept while pitch bend is off, so that switching it on later has a range to
        // return to.
        StorePitch (false, pitchBendRange);
    }
    UpdateTab();
}

void MPEManager::NotifyPluginMPESettings()
{
    if (core == nullptr || core->mModule == nullptr)
        return;

    auto* prefs = KXPrefs::getWithoutCreating();
    // Without a preferences object the mode counts as off, and asking does not create one. Support
    // and the mode setting must both be on for the module to be told 1.
    const bool mpeMode = prefs != nullptr && prefs->mSupportsMPE && prefs->mSettings.bMPEMode;
    NotifyModule (NOTIFY_MPE_MODE, mpeMode ? 1.0 : 0.0);
    NotifyModule (NOTIFY_PITCH_RANGE, usesPitchBend ? (double) pitchBendRange : 0.0);
    NotifyModule (NOTIFY_ASSIGNMENTS, 0.0);
}

//==============================================================================
double MPEManager::ShapeValue (double value, float curve)
{
    const auto k = (double) curve;
    // A curve of 0 is linear and needs no power; a value of 0 stays 0 under any curve in range.
    if (k == 0.0 || value == 0.0)
        return value;

    // k = 1 gives the square root, k = -1 the square.
    const double exponent = k > 0.0 ? 1.0 / (k + 1.0) : 1.0 - k;
    // The magnitude is shaped and the sign put back, because std::pow gives NaN for a negative
    // base with a fractional exponent. With curve 1, 0.25 becomes 0.5 and -0.25 becomes -0.5; with
    // curve -1, 0.25 becomes 0.0625.
    return value > 0.0 ? std::pow (value, exponent) : -std::pow (-value, exponent);
}

void MPEManager::OnMPEMessage (TMPEParamType type, int channel, double unipolarValue, double bipolarValue,
                               bool force)
{
    // `channel` indexes the records' arrays below without a further check.
    if (! juce::isPositiveAndBelow (channel, ModuleComponent::MPE_CHANNELS))
        return;

    // Held for the whole pass: ForgetControl waits for the same lock, so a control it is dropping
    // stays listed and is not forgotten halfway through the loop.
    const juce::ScopedLock sl (mLock);
    for (int i = 0; i < mappings.size(); ++i)
    {
        const auto& mapping = mappings.getReference (i);
        auto* control = mapping.component;
        if (control == nullptr)
            continue;
        auto* record = control->moduleComponent;
        const bool canWrite = control->HasMPEMapping() && record != nullptr && record->mpeValues != nullptr;

        if (type == MPE_PARAM_NOTE_END)
        {
            // Comes before the dimension test, so a note end clears the channel whichever
            // dimension the control is assigned to. The arrival flag is left as it was.
            if (canWrite)
                record->mpeValues[channel] = 0.0;
            continue;
        }
        if (mapping.paramType != type)
            continue;

        // An absolute assignment always takes the unipolar form.
        const bool bipolar = mapping.polarity == MPE_BIPOLAR && mapping.relativeMode == MPE_RELATIVE;
        const double value = ShapeValue (bipolar ? bipolarValue : unipolarValue, mapping.curve);
        // A NaN or infinite value stops here; jlimit would not turn a NaN into a number, and it
        // would stay in the record.
        if (! canWrite || ! std::isfinite (value))
            continue;

        // Compared before limiting: a value beyond the range is written again each time.
        if (record->mpeValues[channel] == value && ! force)
            continue;
        record->mpeValues[channel] = juce::jlimit (-1.0, 1.0, value);
        // A forced report is marked 2 and an ordinary one 1, so a reader of the flag can tell them
        // apart.
        record->mpeChannelFlags[channel] = force ? 2 : 1;
    }
}

void MPEManager::PaintMPEHighlight (juce::Graphics& g, KXComponent* control)
{
    auto* prefs = KXPrefs::getWithoutCreating();
    // Nothing is drawn unless the preferences have MPE supported and switched on, highlighting is
    // on, and the control has a widget and a record with a non-zero `mpeAssigned`.
    if (control == nullptr || control->widget == nullptr || prefs == nullptr || ! prefs->mSupportsMPE
        || ! prefs->mSettings.bMPEMode || ! highlightControls || control->moduleComponent == nullptr
        || control->moduleComponent->mpeAssigned == 0)
        return;

    juce::String letter;
    {
        // GetItem takes the lock again, which works because juce::CriticalSection is re-entrant.
        // The scope ends before any drawing, so that painting does not hold up OnMPEMessage.
        const juce::ScopedLock sl (mLock);
        TMPEMapping assignment;
        if (GetItem (control, assignment))
            letter = GetParamString (assignment.paramType, false);
    }

    // The control says where it takes its clicks: a rectangle, or an outline (answer 1).
    juce::Rectangle<int> area;
    juce::Path outline;
    const bool usePath = control->GetMidiLearnBounds (&area, &outline) == 1;
    // With an outline, its bounding box stands in for the rectangle, so the badge below is placed
    // the same way in both cases.
    if (usePath)
        area = outline.getBounds().getSmallestIntegerContainer();

    g.setColour (juce::Colour (HIGHLIGHT_WASH).withMultipliedAlpha (HIGHLIGHT_OPACITY));
    if (usePath)
        g.fillPath (outline);
    else
        g.fillRect (area);
    // A control with no assignment gets the wash but no badge.
    if (letter.isEmpty())
        return;

    // Cuts the badge to a centred square. An area of 62 by 22 shrinks to 60 by 20, the excess is
    // 40, so 20 is trimmed from the left and the width becomes 20. A tall area is treated likewise
    // from the top.
    auto badge = area.reduced (1);
    const int excess = badge.getWidth() - badge.getHeight();
    if (excess > 0)
        badge = badge.withTrimmedLeft (excess / 2).withWidth (badge.getHeight());
    else if (excess < 0)
        badge = badge.withTrimmedTop (-excess / 2).withHeight (badge.getWidth());
    if (badge.getWidth() > BADGE_MAX_WIDTH)
        badge = badge.reduced ((badge.getWidth() - BADGE_MAX_WIDTH) / 2);

    g.setColour (juce::Colour (BADGE_FILL));
    g.fillRect (badge);
    g.setColour (juce::Colours::black);
    g.drawRect (badge, 1);
    g.drawFittedText (letter, badge, juce::Justification::centred, BADGE_MAX_LINES, 0.0f);
}

//==============================================================================
MPEUndo::MPEUndo (KXCore* owner, MPEUndoType undoType, const TMPEMapping& record)
    : core (owner), type (undoType), oldMapping (record), newMapping (record)
{
}

// The form with two records is for changes only. The other constructor stores its one record as
// both old and new, so perform() and undo() can pick either without a special case.
MPEUndo::MPEUndo (KXCore* owner, const TMPEMapping& oldRecord, const TMPEMapping& newRecord)
    : core (owner), type (MPE_UNDO_CHANGE), oldMapping (oldRecord), newMapping (newRecord)
{
}

KXComponent* MPEUndo::Resolve (const TMPEMapping& record) const
{
    if (core == nullptr || core->GetContainer() == nullptr)
        return nullptr;
    // The pointer kept in the record is not used, as that control may have been destroyed since.
    // Null when no control has the name, and the step then changes nothing.
    return core->GetContainer()->GetKXComponentByName (record.controlName).get();
}

bool MPEUndo::perform()
{
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }
    auto* manager = core != nullptr ? core->GetMPEManager() : nullptr;
    // Still reports success: UndoManager clears its whole history when an undo or redo returns
    // false.
    if (manager == nullptr)
        return true;

    // A redo of a removal needs the record that was taken away; additions and changes apply the
    // new one.
    const auto& target = type == MPE_UNDO_REMOVE ? oldMapping : newMapping;
    if (auto* control = Resolve (target))
    {
        auto record = target;
        // The copy gets the address and handle of the control found now, because those in the
        // stored record may belong to an earlier one.
        record.component = control;
        record.controlID = control->id;
        if (type == MPE_UNDO_REMOVE)
            manager->RemoveMapping (control, false);
        else
            manager->AddOrUpdateMapping (control, record, false);
    }
    return true;
}

bool MPEUndo::undo()
{
    auto* manager = core != nullptr ? core->GetMPEManager() : nullptr;
    if (manager == nullptr)
        return true;

    if (auto* control = Resolve (oldMapping))
    {
        auto record = oldMapping;
        record.component = control;
        record.controlID = control->id;
        // Undoing an addition removes the assignment. A removal or a change puts the old record
        // back, added anew or written over the present one.
        if (type == MPE_UNDO_ADD)
            manager->RemoveMapping (control, false);
        else
            manager->AddOrUpdateMapping (control, record, false);
    }
    return true;
}

//==============================================================================
MPEPitchUndo::MPEPitchUndo (KXCore* owner, int oldRange, int newRange)
    : core (owner), oldValue (oldRange), newValue (newRange)
{
}

bool MPEPitchUndo::perform()
{
    // UndoManager::perform calls this as soon as the step is recorded, when the edit is made by
    // the setter itself. Later calls are redos and do apply the value.
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }
    if (auto* manager = core != nullptr ? core->GetMPEManager() : nullptr)
        manager->ApplyPitchValue (newValue);
    return true;
}

bool MPEPitchUndo::undo()
{
    if (auto* manager = core != nullptr ? core->GetMPEManager() : nullptr)
        manager->ApplyPitchValue (oldValue);
    return true;
}
