#pragma once

#include "gui/KXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A module-made group of controls: a transparent panel whose children are sorted into named layers, of which one
    is shown at a time. It never owns its children or layer members; the module frees them on their own handles, and
    a freed child simply drops out of the lists. Layer names compare ignoring case; duplicates are allowed and every
    lookup takes the first. Message thread, except that the visibility changes of `ShowLayer` and `ShowAllChildren`
    are deferred when called from another thread. */
class KXComponentContainer : public juce::Component,
                             public KXComponent
{
public:
    explicit KXComponentContainer (KXCore* core);
    ~KXComponentContainer() override;

    //==============================================================================
    /** A container uses no resources of its own. */
    void GetResourcesUsed (juce::Array<CorvResource*>& list) override;

    virtual int GetNumLayers() const;
    /** Empty text for an index outside the layers. */
    virtual juce::String GetLayerName (int index) const;
    /** Deletes every layer; the children and their visibility stay. */
    virtual void ClearLayers();
    /** Appends an empty layer; the first layer of a visible container is shown at once. */
    virtual void AddLayer (const juce::String& layerName);
    /** Deletes every layer of that name; the children stay. */
    virtual void RemoveLayer (const juce::String& layerName);
    /** Shows the members of the first layer of that name and hides every other child; nothing for an unknown
        name. Off the message thread the whole change waits in the deferred queue. */
    virtual void ShowLayer (const juce::String& layerName);
    /** Shows every child; deferred like `ShowLayer`. */
    virtual void ShowAllChildren();
    /** Appends the component to the children (once) and its widget on top of this widget's children. */
    bool AddChildComponent (KXComponent* child) override;
    /** Drops the component from every layer and from the children, and its widget from this widget. */
    bool RemoveChildComponent (KXComponent* child) override;
    /** Whether the component is a member of the first layer of that name. */
    virtual bool ComponentBelongsToLayer (KXComponent* component, const juce::String& layerName) const;

    /** Makes the first layer of that name take `child` as a member (once); nothing without such a layer. */
    void AddToLayer (KXComponent* child, const juce::String& layerName);
    /** Removes every occurrence of `child` from the first layer of that name. */
    void RemoveFromLayer (KXComponent* child, const juce::String& layerName);
    bool HasChild (KXComponent* child) const;

private:
    struct Layer
    {
        juce::String name;
        juce::Array<juce::WeakReference<KXComponent>> members;
    };

    Layer* FindLayer (const juce::String& layerName) const;
    /** Off the message thread queues the layer change and answers true; on it answers false. */
    bool DeferLayerChange (const juce::String& layerName, bool showAll);

    juce::OwnedArray<Layer> layers;
    juce::Array<juce::WeakReference<KXComponent>> children;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXComponentContainer)
};
