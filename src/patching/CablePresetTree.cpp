/*
 * Stores cables by place rather than by id: each end becomes the name of its multi-jack and an
 * index in it, so a tree can be loaded into a container that has multi-jacks of the same names.
 * Save turns the cable list into child nodes; Load resolves both ends of each node to jacks and
 * connects them without undo steps. Load adds to the cables already there, and a node it cannot
 * use is logged and skipped.
 */
#include "patching/CablePresetTree.h"

#include "gui/KXContainer.h"
#include "patching/Cable.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"
#include "patching/KXMultiJack.h"

namespace
{
/** The jack at `index` of the named multijack, asking the module for missing jacks; null with a log line when the
    multijack is missing, and null when the index cannot be reached. */
KXJack* ResolveEnd (PanelModel& container, const juce::String& name, int index)
{
    auto* multiJack = dynamic_cast<KXMultiJack*> (container.GetKXComponentByName (name).get());
    if (multiJack == nullptr)
    {
        juce::Logger::writeToLog ("Could not find multijack " + name);
        return nullptr;
    }
    // The upper bound keeps a stored index from growing the multi-jack without limit. Index 3 with
    // two jacks present asks for two more.
    if (index < 0 || index > CablePresetTree::MAX_JACK_INDEX)
        return nullptr;
    // Stops as soon as the module adds no jack.
    while (multiJack->GetNumJacks() < index + 1)
        if (multiJack->AddNewJack (false) == nullptr)
            break;
    return multiJack->GetJack (index);
}

bool IsTaken (CableMgr& cables, const KXJack& jack)
{
    // An id left over from a cable no longer in the list does not count, so such a jack is free.
    return jack.cableId > 0 && cables.FindCable (jack.cableId) != nullptr;
}
} // namespace

void CablePresetTree::Save (CableMgr& cables, juce::ValueTree& tree)
{
    const auto& list = cables.GetCables();
    for (int i = 0; i < list.size(); ++i)
    {
        auto* cable = list[i];
        auto* jack1 = cable != nullptr ? cable->getJack1 (false) : nullptr;
        auto* jack2 = cable != nullptr ? cable->getJack2 (false) : nullptr;
        auto* multiJack1 = KXMultiJack::Of (jack1);
        auto* multiJack2 = KXMultiJack::Of (jack2);
        if (multiJack1 == nullptr || multiJack2 == nullptr)
            continue;

        // The number is the place in the whole list, so skipped cables leave gaps; Load goes by
        // child order and does not read it.
        juce::ValueTree child ("cable_" + juce::String (i));
        child.setProperty ("mj1name", multiJack1->name, nullptr);
        child.setProperty ("j1mjindex", multiJack1->IndexOf (jack1), nullptr);
        child.setProperty ("mj2name", multiJack2->name, nullptr);
        child.setProperty ("j2mjindex", multiJack2->IndexOf (jack2), nullptr);
        child.setProperty ("color", juce::String::toHexString ((int) cable->colour.getARGB()), nullptr);
        tree.appendChild (child, nullptr);
    }
}

void CablePresetTree::Load (CableMgr& cables, PanelModel& container, const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        const auto name1 = child.getProperty ("mj1name").toString();
        const auto name2 = child.getProperty ("mj2name").toString();
        // The manager's colour serves nodes that store none; a stored colour is made opaque
        // whatever alpha it carries.
        auto colour = cables.CableColor();
        if (const auto text = child.getProperty ("color").toString(); text.isNotEmpty())
            colour = juce::Colour::fromString (text).withAlpha ((juce::uint8) 0xff);

        auto* jack1 = ResolveEnd (container, name1, child.getProperty ("j1mjindex", 0));
        auto* jack2 = ResolveEnd (container, name2, child.getProperty ("j2mjindex", 0));
        if (jack1 == nullptr || jack2 == nullptr)
        {
            juce::Logger::writeToLog ("Failed to connect cable (" + name1 + ") to (" + name2 + ").");
            continue;
        }
        // Nodes are connected one at a time, so when two of them name the same jack, the first to
        // connect keeps it.
        if (IsTaken (cables, *jack1) || IsTaken (cables, *jack2))
        {
            juce::Logger::writeToLog ("Jacks already have a cable.");
            continue;
        }
        if ((int) jack1->jackType != CableMgr::PartnerType ((int) jack2->jackType))
        {
            juce::Logger::writeToLog ("Jacks input/outputs don't match!");
            continue;
        }
        cables.AddAndConnectCable (jack1->id, jack2->id, false, colour);
    }
}
