#include "midi/ControllerMapTab.h"

#include "core/KXCore.h"
#include "midi/ControlMappingManager.h"

namespace
{
constexpr juce::uint32 PAGE_COLOUR = 0xff24192f;
}

ControllerMapTab::ControllerMapTab (KXCore* core) : mCore (core)
{
    setName ("ControllerMapTab");
}

ControllerMapTab::~ControllerMapTab() = default;

void ControllerMapTab::OnShow() {}

void ControllerMapTab::OnHide()
{
    if (auto* mappings = mCore != nullptr ? mCore->GetControlMappingManager() : nullptr)
        mappings->SetLearnMode (false);
}

void ControllerMapTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PAGE_COLOUR));
}
