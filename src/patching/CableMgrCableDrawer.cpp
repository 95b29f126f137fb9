#include "patching/CableMgrCableDrawer.h"

#include "patching/Cable.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"
#include "patching/KXMultiJack.h"

#include <algorithm>

//==============================================================================
CableMgrCableDrawer::CableMgrCableDrawer (CableMgr& owner)
    : manager (owner)
{
    setOpaque (false);
}

void CableMgrCableDrawer::paint (juce::Graphics& g)
{
    ++numPaints;
    const float opacity = manager.showCables ? manager.transparencyLevel : 0.0f;
    auto& prefs = manager.Prefs();

    if (! prefs.TransButCurJack)
    {
        if (prefs.TransparencyLevel != 0.0f && manager.showCables)
            paintlayer (g, manager, opacity);
        return;
    }

    if (opacity != 0.0f)
        paintlayer (g, manager, opacity);
    if (opacity == 1.0f || manager.hoverJackId <= 0)
        return;
    auto* jack = manager.FindJack (manager.hoverJackId);
    if (jack == nullptr)
        return;
    const auto& dragged = manager.GetDragLayer().cables;
    auto drawOpaque = [&g, &dragged] (Cable* cable) {
        if (cable != nullptr && ! dragged.contains (cable))
            cable->mypaint (g, 1.0f);
    };
    // A closed multi-jack stands for all its jacks.
    if (auto* multiJack = KXMultiJack::Of (jack); multiJack != nullptr && ! multiJack->platterOpen)
    {
        for (int i = 0; i < multiJack->GetNumJacks(); ++i)
            if (auto* member = multiJack->GetJack (i))
                drawOpaque (member->GetCable());
    }
    else
        drawOpaque (jack->GetCable());
}

void CableMgrCableDrawer::paintlayer (juce::Graphics& g, CableMgr& owner, float opacity)
{
    // Cables on the drag layer follow the mouse there; drawn here too they would leave a stale copy behind.
    const auto& dragged = owner.GetDragLayer().cables;
    for (auto* cable : owner.GetCables())
        if (dragged.isEmpty() || ! dragged.contains (cable))
            cable->mypaint (g, opacity);
}

void CableMgrCableDrawer::InvalidateRect (juce::Rectangle<int> area)
{
    const auto clipped = area.getIntersection (getLocalBounds());
    if (! clipped.isEmpty())
        repaint (clipped);
}

//==============================================================================
CableMgrSignalDrawer::CableMgrSignalDrawer (CableMgr& owner)
    : manager (owner)
{
    setOpaque (false);
}

void CableMgrSignalDrawer::paint (juce::Graphics& g)
{
    if (! manager.Prefs().bSignalAnimationOn)
        return;

    for (auto* cable : manager.GetCables())
    {
        if (cable->mainCurve.isEmpty() || cable->jackId1 == 0 || cable->jackId2 == 0 || cable->dots.empty())
            continue;
        const float r = std::max (1.0f, cable->thickness * 0.25f);
        for (const auto& dot : cable->dots)
        {
            const juce::Rectangle<int> area (juce::roundToInt (dot.x - r), juce::roundToInt (dot.y - r),
                                             juce::roundToInt (2.0f * r), juce::roundToInt (2.0f * r));
            manager.GetDotArt().Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, &area);
        }
    }
}

//==============================================================================
DragCableDrawer::DragCableDrawer (CableMgr& owner)
    : manager (owner)
{
    setOpaque (false);
}

void DragCableDrawer::AddCable (Cable* cable)
{
    cables.add (cable);
    repaint();
}

void DragCableDrawer::paint (juce::Graphics& g)
{
    for (auto& reference : cables)
        if (auto* cable = dynamic_cast<Cable*> (reference.get()))
        {
            cable->paintPlugEnds (g, true, true, false);
            cable->mypaint (g, 1.0f);
        }
}
