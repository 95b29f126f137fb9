#include "midi/MTK.h"

namespace
{
constexpr juce::uint32 PANEL_COLOUR = 0xff24192f;
}

MTK::MTK (KXCore* core) : mCore (core)
{
    setName ("MTK");
    setSize (PANEL_WIDTH, PANEL_HEIGHT);
}

MTK::~MTK() = default;

void MTK::Show()
{
    if (mShown)
        return;
    mShown = true;
    setVisible (true);
    toFront (false);
}

void MTK::Hide()
{
    mShown = false;
    setVisible (false);
}

void MTK::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PANEL_COLOUR));
}
