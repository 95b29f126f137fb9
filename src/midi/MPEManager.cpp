#include "midi/MPEManager.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/interface/KXModule.h"
#include "core/interface/ModuleComponent.h"
#include "gui/KXComponent.h"
#include "prefs/KXPrefs.h"

namespace
{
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
    return -1;
}

bool MPEManager::GetItem (const KXComponent* control, TMPEMapping& out) const
{
    const juce::ScopedLock sl (mLock);
    const int index = IndexOf (control);
    if (index < 0)
        return false;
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
    if (core != nullptr && core->mModule != nullptr)
        core->mModule->Notify (nullptr, code, 0, 0, 0, value, nullptr);
}

//==============================================================================
void MPEManager::AddOrUpdateMapping (KXComponent* control, const TMPEMapping& record, bool addUndo)
{
    if (control == nullptr)
        return;

    {
        const juce::ScopedLock sl (mLock);
        auto* undoManager = addUndo ? GetUndoManager() : nullptr;
        const int index = IndexOf (control);
        if (index < 0)
        {
            mappings.add (record);
            if (undoManager != nullptr)
            {
                undoManager->beginNewTransaction ("Add MPE");
                undoManager->perform (new MPEUndo (core, MPEUndo::MPE_UNDO_ADD, record));
            }
            control->SetMPEInfo (&record);
            NotifyModule (NOTIFY_ASSIGNMENTS, 0.0);
        }
        else
        {
            if (undoManager != nullptr)
            {
                undoManager->beginNewTransaction ("Change MPE");
                undoManager->perform (new MPEUndo (core, mappings.getReference (index), record));
            }
            mappings.getReference (index) = record;
            control->SetMPEInfo (&record);
        }
    }
    RepaintWhole (control, false);
}

void MPEManager::AddOrUpdateMapping (KXComponent* control, int paramType, int polarity, int relativeMode, bool)
{
    if (control == nullptr)
        return;

    TMPEMapping record;
    record.controlID = control->id;
    record.controlName = control->name;
    record.component = control;
    record.paramType = paramType;
    record.polarity = polarity;
    record.relativeMode = relativeMode;
    AddOrUpdateMapping (control, record, true);
}

void MPEManager::RemoveMapping (KXComponent* control, bool addUndo, bool)
{
    {
        const juce::ScopedLock sl (mLock);
        const int index = control != nullptr ? IndexOf (control) : -1;
        if (index >= 0)
        {
            if (auto* undoManager = addUndo ? GetUndoManager() : nullptr)
            {
                undoManager->beginNewTransaction ("Remove MPE");
                undoManager->perform (new MPEUndo (core, MPEUndo::MPE_UNDO_REMOVE, mappings.getReference (index)));
            }
            mappings.remove (index);
            control->SetMPEInfo (nullptr);
            RepaintWhole (control, true);
        }
    }
    NotifyModule (NOTIFY_ASSIGNMENTS, 0.0);
}

juce::String MPEManager::GetParamString (int paramType, bool withName)
{
    static const char* const letters[] = { "X", "Y", "Z" };
    static const char* const names[] = { " (Pitch)", " (Timbre)", " (Pressure)" };
    if (! juce::isPositiveAndBelow (paramType, 3))
        return {};
    return juce::String (letters[paramType]) + (withName ? names[paramType] : "");
}

void MPEManager::PaintMPEHighlight (juce::Graphics& g, KXComponent* control)
{
    auto* prefs = KXPrefs::getWithoutCreating();
    if (control == nullptr || control->widget == nullptr || prefs == nullptr || ! prefs->mSupportsMPE
        || ! prefs->mSettings.bMPEMode || ! highlightControls || control->moduleComponent == nullptr
        || control->moduleComponent->mpeAssigned == 0)
        return;

    juce::String letter;
    {
        const juce::ScopedLock sl (mLock);
        TMPEMapping assignment;
        if (GetItem (control, assignment))
            letter = GetParamString (assignment.paramType, false);
    }

    // The control says where it takes its clicks: a rectangle, or an outline (answer 1).
    juce::Rectangle<int> area;
    juce::Path outline;
    const bool usePath = control->GetMidiLearnBounds (&area, &outline) == 1;
    if (usePath)
        area = outline.getBounds().getSmallestIntegerContainer();

    g.setColour (juce::Colour (HIGHLIGHT_WASH).withMultipliedAlpha (HIGHLIGHT_OPACITY));
    if (usePath)
        g.fillPath (outline);
    else
        g.fillRect (area);
    if (letter.isEmpty())
        return;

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

MPEUndo::MPEUndo (KXCore* owner, const TMPEMapping& oldRecord, const TMPEMapping& newRecord)
    : core (owner), type (MPE_UNDO_CHANGE), oldMapping (oldRecord), newMapping (newRecord)
{
}

KXComponent* MPEUndo::Resolve (const TMPEMapping& record) const
{
    if (core == nullptr || core->GetContainer() == nullptr)
        return nullptr;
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
    if (manager == nullptr)
        return true;

    const auto& target = type == MPE_UNDO_REMOVE ? oldMapping : newMapping;
    if (auto* control = Resolve (target))
    {
        auto record = target;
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
        if (type == MPE_UNDO_ADD)
            manager->RemoveMapping (control, false);
        else
            manager->AddOrUpdateMapping (control, record, false);
    }
    return true;
}
