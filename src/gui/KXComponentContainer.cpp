/*
 * Implements a transparent panel that shows and hides its child controls by named layer. Children
 * and layer members are separate lists of weak references, and a removed child is cleared from
 * both. ShowLayer and ShowAllChildren first ask DeferLayerChange, which on another thread queues a
 * TSShowLayer; when that action runs on the message thread it calls the same method again, and
 * this time the visibility loop is carried out. Changing a layer's members does not itself show or
 * hide them, so the layer has to be shown again for that.
 */
#include "gui/KXComponentContainer.h"

#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "gui/ThreadSafeOperations.h"

namespace
{
bool IsMessageThread()
{
    return ThreadRules::IsMessageThread();
}

/** Shows one layer of a group, or all its children, on the message thread. Both requests share one kind, so the
    latest of them is the one that runs. */
class TSShowLayer : public TSUpdaterBase
{
public:
    TSShowLayer (KXComponentContainer* group, const juce::String& name, bool all)
        : TSUpdaterBase (group), layerName (name), showAll (all)
    {
    }

    int Type() const override { return KIND_SHOW_LAYER; }

    bool DoAction() override
    {
        // The cast gives null for a null target or one of another type; the action then does
        // nothing and still answers true.
        if (auto* group = dynamic_cast<KXComponentContainer*> (target.get()))
        {
            if (showAll)
                group->ShowAllChildren();
            else
                group->ShowLayer (layerName);
        }
        return true;
    }

    std::unique_ptr<TSUpdaterBase> Copy() const override
    {
        auto copy = std::make_unique<TSShowLayer> (dynamic_cast<KXComponentContainer*> (target.get()), layerName,
                                                   showAll);
        // The constructor takes no key, so the copy has to be given it here.
        copy->targetKey = targetKey;
        return copy;
    }

private:
    juce::String layerName;
    bool showAll;
};
} // namespace

KXComponentContainer::KXComponentContainer (KXCore* c)
    : KXComponent (c, this)
{
    setOpaque (false);
    // The group itself takes no clicks; its children take theirs.
    setInterceptsMouseClicks (false, true);
}

KXComponentContainer::~KXComponentContainer() = default;

void KXComponentContainer::GetResourcesUsed (juce::Array<CorvResource*>&) {}

//==============================================================================
KXComponentContainer::Layer* KXComponentContainer::FindLayer (const juce::String& layerName) const
{
    for (auto* layer : layers)
        if (layer->name.equalsIgnoreCase (layerName))
            return layer;
    return nullptr;
}

int KXComponentContainer::GetNumLayers() const
{
    return layers.size();
}

juce::String KXComponentContainer::GetLayerName (int index) const
{
    // The JUCE array answers null for an index out of range, which covers negative ones too.
    if (auto* layer = layers[index])
        return layer->name;
    return {};
}

void KXComponentContainer::ClearLayers()
{
    layers.clear();
}

void KXComponentContainer::AddLayer (const juce::String& layerName)
{
    auto* layer = layers.add (new Layer());
    layer->name = layerName;

    // The new layer has no members yet, so showing it on the message thread hides the children
    // added before it.
    if (layers.size() == 1 && isVisible())
        ShowLayer (layerName);
}

void KXComponentContainer::RemoveLayer (const juce::String& layerName)
{
    // Counts down because removing shifts the later layers: going up, the second of two adjacent
    // namesakes would be skipped.
    for (int i = layers.size(); --i >= 0;)
        if (layers.getUnchecked (i)->name.equalsIgnoreCase (layerName))
            layers.remove (i);
}

bool KXComponentContainer::DeferLayerChange (const juce::String& layerName, bool showAll)
{
    if (IsMessageThread())
        return false;

    // The layer lists belong to the message thread: the whole walk waits there.
    if (auto* queue = core != nullptr ? core->GetDeferredQueue() : nullptr)
        queue->AddThreadSafeAction (std::make_unique<TSShowLayer> (this, layerName, showAll));
    // Also true when there is no core or queue: the request is then dropped, and the caller still
    // stays away from the lists.
    return true;
}

void KXComponentContainer::ShowLayer (const juce::String& layerName)
{
    if (DeferLayerChange (layerName, false))
        return;

    auto* layer = FindLayer (layerName);
    if (layer == nullptr)
        return;

    // Walks the children rather than the members, so a child in no layer gets hidden. With
    // children A, B and C and members A and C, the calls are true, false, true.
    for (auto& child : children)
        if (child != nullptr)
            child->SetVisible (layer->members.contains (child));
}

void KXComponentContainer::ShowAllChildren()
{
    if (DeferLayerChange ({}, true))
        return;

    for (auto& child : children)
        if (child != nullptr)
            child->SetVisible (true);
}

bool KXComponentContainer::AddChildComponent (KXComponent* child)
{
    if (child == nullptr)
        return false;

    if (! HasChild (child))
        children.add (child);

    // The child is already listed here, so one without a widget still follows later layer changes
    // although the answer is false.
    if (child->widget == nullptr || child->widget == this)
        return false;
    addChildComponent (child->widget);
    // Raises the widget without taking keyboard focus. Adding a known child again also gets here
    // and brings it back to the top.
    child->widget->toFront (false);
    return true;
}

bool KXComponentContainer::RemoveChildComponent (KXComponent* child)
{
    if (child == nullptr)
        return false;

    // Without this, ComponentBelongsToLayer would go on answering true for a component that is no
    // longer a child.
    for (auto* layer : layers)
        layer->members.removeAllInstancesOf (child);
    children.removeAllInstancesOf (child);

    if (child->widget == nullptr)
        return false;
    removeChildComponent (child->widget);
    return true;
}

bool KXComponentContainer::ComponentBelongsToLayer (KXComponent* component, const juce::String& layerName) const
{
    if (component == nullptr)
        return false;
    auto* layer = FindLayer (layerName);
    return layer != nullptr && layer->members.contains (component);
}

void KXComponentContainer::AddToLayer (KXComponent* child, const juce::String& layerName)
{
    if (child == nullptr || layerName.isEmpty())
        return;

    // ShowLayer only walks the children, so a member must be a child as well. This comes before
    // the layer lookup: with an unknown name the component still becomes a child.
    if (! HasChild (child))
        AddChildComponent (child);

    if (auto* layer = FindLayer (layerName))
        layer->members.addIfNotAlreadyThere (child);
}

void KXComponentContainer::RemoveFromLayer (KXComponent* child, const juce::String& layerName)
{
    if (child == nullptr || layerName.isEmpty())
        return;
    if (auto* layer = FindLayer (layerName))
        layer->members.removeAllInstancesOf (child);
}

bool KXComponentContainer::HasChild (KXComponent* child) const
{
    return child != nullptr && children.contains (child);
}
