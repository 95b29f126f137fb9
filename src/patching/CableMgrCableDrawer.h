#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CableMgr;
class Cable;
class KXComponent;

/** The cable layer: draws every cable at the manager's transparency and the cables of the jack under the mouse again
    at full opacity. Buffered to an image, so dots and other repaints do not stroke the cables again; the cache is
    dropped while a cable is dragged. Fills the overlay, takes no clicks. Message thread. */
class CableMgrCableDrawer : public juce::Component
{
public:
    explicit CableMgrCableDrawer (CableMgr& owner);

    void paint (juce::Graphics& g) override;
    /** Strokes every cable of the manager at `opacity`, in list order. */
    void paintlayer (juce::Graphics& g, CableMgr& manager, float opacity);
    /** Repaints the part of `area` (overlay coordinates) inside the layer; nothing when that part is empty. */
    void InvalidateRect (juce::Rectangle<int> area);

    /** Paint passes so far: an idle layer is served from its cache and not drawn again. */
    int numPaints = 0;

private:
    CableMgr& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableMgrCableDrawer)
};

/** The signal layer: the moving dots, above the cable layer, unbuffered. Message thread. */
class CableMgrSignalDrawer : public juce::Component
{
public:
    explicit CableMgrSignalDrawer (CableMgr& owner);

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Paint passes so far. */
    int numPaints = 0;

private:
    CableMgr& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableMgrSignalDrawer)
};

/** The drag layer: the cables being dragged, with both plugs, fully opaque. A child of the overlay only during a
    drag, above the other layers. Message thread. */
class DragCableDrawer : public juce::Component
{
public:
    explicit DragCableDrawer (CableMgr& owner);

    void AddCable (Cable* cable);
    void paint (juce::Graphics& g) override;

    /** The cables being dragged; entries of deleted cables read null. */
    juce::Array<juce::WeakReference<KXComponent>> cables;

private:
    CableMgr& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragCableDrawer)
};
