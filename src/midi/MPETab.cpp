#include "midi/MPETab.h"

#include "core/KXCore.h"

namespace
{
constexpr juce::uint32 PAGE_COLOUR = 0xff24192f;
}

MPETab::MPETab (KXCore* core) : mCore (core)
{
    setName ("MPETab");
}

MPETab::~MPETab() = default;

void MPETab::OnShow() {}

void MPETab::OnHide() {}

void MPETab::Refresh()
{
    repaint();
}

void MPETab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PAGE_COLOUR));
}
