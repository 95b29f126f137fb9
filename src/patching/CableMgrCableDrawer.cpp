#include "patching/CableMgrCableDrawer.h"

#include "patching/Cable.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"
#include "patching/KXMultiJack.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Below this many cables to stroke and scan, helper threads cost more than they save. */
constexpr int MIN_CABLES_FOR_HELPERS = 8;
constexpr int MAX_HELPER_THREADS = 4;

/** Strokes and scans the outlines of `cables` for a paint under `transform`, spread over a few threads while the
    caller waits: that is most of the cost of a frame in which many cables changed, and each cable's outlines are its
    own. The fills themselves follow in list order on the caller's thread. */
void PrepareCables (const std::vector<Cable*>& cables, const juce::AffineTransform& transform)
{
    const int helpers = juce::jmin (MAX_HELPER_THREADS, juce::SystemStats::getNumCpus() - 1,
                                    (int) cables.size() / MIN_CABLES_FOR_HELPERS);
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t i = next++; i < cables.size(); i = next++)
            cables[i]->PrepareOutlines (transform);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back (work);
    work();
    for (auto& thread : threads)
        thread.join();
}
} // namespace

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
    juce::AffineTransform transform;
    if (CachedFill::DeviceTransformOf (g, transform))
    {
        std::vector<Cable*> changed;
        const auto clip = g.getClipBounds();
        for (auto* cable : owner.GetCables())
            if (clip.intersects (cable->bounds) && cable->NeedsPreparing (transform)
                && (dragged.isEmpty() || ! dragged.contains (cable)))
                changed.push_back (cable);
        if ((int) changed.size() >= MIN_CABLES_FOR_HELPERS)
            PrepareCables (changed, transform);
    }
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
    ++numPaints;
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
