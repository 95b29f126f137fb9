#include "gui/KXComponentContainer.h"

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

    if (layers.size() == 1 && isVisible())
        ShowLayer (layerName);
}

void KXComponentContainer::RemoveLayer (const juce::String& layerName)
{
    for (int i = layers.size(); --i >= 0;)
        if (layers.getUnchecked (i)->name.equalsIgnoreCase (layerName))
            layers.remove (i);
}

void KXComponentContainer::ShowLayer (const juce::String& layerName)
{
    auto* layer = FindLayer (layerName);
    if (layer == nullptr)
        return;

    for (auto& child : children)
        if (child != nullptr)
            child->SetVisible (layer->members.contains (child));
}

void KXComponentContainer::ShowAllChildren()
{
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

    if (child->widget == nullptr || child->widget == this)
        return false;
    addChildComponent (child->widget);
    child->widget->toFront (false);
    return true;
}

bool KXComponentContainer::RemoveChildComponent (KXComponent* child)
{
    if (child == nullptr)
        return false;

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
