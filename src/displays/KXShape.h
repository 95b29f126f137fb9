#pragma once

#include "displays/KXDisplayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** What the rectangle and the ellipse share: a fill and a border drawn from the module's colours and border size,
    no skin, and no clicks taken until the module asks for mouse notifications.

    Painting and mouse handling on the message thread; the setters may come from any thread (the fields are
    atomics and the repaint follows through the component's hand-over to the message thread). */
class KXShape : public KXDisplayComponent
{
public:
    KXShape (KXCore* core, juce::Colour background, juce::Colour border);
    ~KXShape() override;

    void SetBackgroundColour (juce::Colour colour);
    void SetBorderColour (juce::Colour colour);
    /** Pixels; 0 or less draws no border. */
    void SetBorderSize (int pixels);

    virtual juce::Colour GetBackgroundColor() const { return juce::Colour (backgroundColour.load()); }
    virtual juce::Colour GetBorderColor() const { return juce::Colour (borderColour.load()); }
    virtual int GetBorderSize() const { return borderSize.load(); }

    void Destroy() override;
    void GetResourcesUsed (juce::Array<CorvResource*>&) override {}
    void OnLoadSkin (SkinObj&) override {}
    juce::String WantsSkinType() override { return {}; }

protected:
    std::atomic<juce::uint32> backgroundColour;
    std::atomic<juce::uint32> borderColour;
    std::atomic<int> borderSize { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXShape)
};
