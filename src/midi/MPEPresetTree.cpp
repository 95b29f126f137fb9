// The MPE share of a preset tree: pitch-bend settings and assignments, found again by control name on load.

#include "midi/MPEManager.h"

#include "core/base/CheckedNumber.h"
#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"

// The pitch settings become properties of the tree, and the assignments go into a "controls" child
// in table order. Load reads the first child of that name, so the tree passed in must not already
// have one.
void MPEManager::SaveToPresetTree (juce::ValueTree& mpe)
{
    // Held to the end, so that the settings and the rows come from the same moment.
    const juce::ScopedLock sl (mLock);
    mpe.setProperty ("pitchBendRange", pitchBendRange, nullptr);
    mpe.setProperty ("usesPitchBend", usesPitchBend, nullptr);
    juce::ValueTree controls ("controls");
    // A ValueTree is a handle to shared data, so children added to controls after this line still
    // appear under mpe.
    mpe.appendChild (controls, nullptr);
    for (int i = 0; i < mappings.size(); ++i)
    {
        const auto& mapping = mappings.getReference (i);
        juce::ValueTree child ("c" + juce::String (i));
        // Load finds the control by this name, so a live control's current name is preferred to
        // the stored one.
        child.setProperty ("mpeControlName", mapping.component != nullptr ? mapping.component->name : mapping.controlName,
                           nullptr);
        child.setProperty ("paramType", mapping.paramType, nullptr);
        child.setProperty ("polarity", mapping.polarity, nullptr);
        child.setProperty ("relativeMode", mapping.relativeMode, nullptr);
        child.setProperty ("min", mapping.min, nullptr);
        child.setProperty ("max", mapping.max, nullptr);
        child.setProperty ("amount", mapping.amount, nullptr);
        child.setProperty ("curve", (double) mapping.curve, nullptr);
        controls.appendChild (child, nullptr);
    }
}

void MPEManager::ResetForPreset()
{
    // Counting down keeps the indices still to come valid: with three rows the calls are 2, 1, 0,
    // and no removal shifts a row not yet visited.
    for (int i = NumMappings(); --i >= 0;)
        RemoveMapping (i, false);
    if (pitchBendRange != DEFAULT_PITCH_BEND_RANGE || ! usesPitchBend)
    {
        StorePitch (true, DEFAULT_PITCH_BEND_RANGE);
        UpdateTab();
    }
    UpdateTab();
}

// Clears the old state, fills the pitch fields and mappings under the lock, then passes the result
// to the controls, the tab and the module. Without a container the pitch settings still load, but
// no assignments do.
void MPEManager::LoadFromPresetTree (const juce::ValueTree& mpe)
{
    ResetForPreset();
    auto* container = core != nullptr ? core->GetContainer() : nullptr;

    // Copies, so that SetMPEInfo gets records that cannot change once the lock is released, as
    // those in mappings might.
    juce::Array<std::pair<KXComponent*, TMPEMapping>> loaded;
    {
        const juce::ScopedLock sl (mLock);
        usesPitchBend = (bool) mpe.getProperty ("usesPitchBend", false);
        pitchBendRange = CheckedNumber::FromVar (mpe.getProperty ("pitchBendRange", 0), DEFAULT_PITCH_BEND_RANGE);

        const auto controls = mpe.getChildWithName ("controls");
        for (int i = 0; i < controls.getNumChildren() && container != nullptr; ++i)
        {
            const auto child = controls.getChild (i);
            juce::WeakReference<KXComponent> found;
            const auto name = child.getProperty ("mpeControlName").toString();
            if (name.isEmpty())
            {
                // The id is used just for a child without a name. A missing id reads as 0, and the
                // child is then skipped.
                const juce::int64 id = CheckedNumber::FromVar (child.getProperty ("mpeControlID", 0), 0);
                if (id < 1)
                    continue;
                found = container->GetKXComponent (id);
            }
            else
            {
                found = container->GetKXComponentByName (name);
            }
            auto* component = found.get();
            // An assignment whose control is not found is dropped and later ones close up: with c1
            // unknown, c0 and c2 become rows 0 and 1.
            if (component == nullptr)
                continue;

            TMPEMapping mapping;
            mapping.component = component;
            // Id and name come from the control that was found, not from the tree, so later
            // lookups match the live control.
            mapping.controlID = component->id;
            mapping.controlName = component->name;
            mapping.paramType = CheckedNumber::FromVar (child.getProperty ("paramType", 0), 0);
            mapping.polarity = CheckedNumber::FromVar (child.getProperty ("polarity", 0), 0);
            mapping.relativeMode = CheckedNumber::FromVar (child.getProperty ("relativeMode", 0), 0);
            mapping.min = CheckedNumber::RealFromVar (child.getProperty ("min", 0.0), 0.0);
            mapping.max = CheckedNumber::RealFromVar (child.getProperty ("max", 0.0), 0.0);
            mapping.amount = CheckedNumber::RealFromVar (child.getProperty ("amount", 0.0), 0.0);
            mapping.curve = CheckedNumber::RealFromVar (child.getProperty ("curve", 0.0), 0.0f);
            mappings.add (mapping);
            loaded.add ({ component, mapping });
        }
    }

    // The controls' module records are written outside the lock the module's audio thread takes.
    for (auto& [component, mapping] : loaded)
        component->SetMPEInfo (&mapping);

    UpdateTab();
    // The module gets 0 while pitch bend is unused: a range of 12 is then sent as 0, but the field
    // keeps 12.
    NotifyModule (NOTIFY_PITCH_RANGE, usesPitchBend ? (double) pitchBendRange : 0.0);
    // Follows the SetMPEInfo calls, so the controls' records are in place when the module is told.
    NotifyModule (NOTIFY_ASSIGNMENTS, 0.0);
}
