#include "editor/ToolbarFactory.h"

namespace
{
constexpr juce::uint32 MPE_CAPTION_COLOUR = 0xff79797a;
}

CustomGenericToolbarItem::CustomGenericToolbarItem (int itemId)
    : juce::ToolbarItemComponent (itemId, {}, false)
{
}

bool CustomGenericToolbarItem::getToolbarItemSizes (int toolbarDepth, bool, int& preferredSize, int& minSize,
                                                    int& maxSize)
{
    const int width = mContent != nullptr ? mContent->getWidth() : toolbarDepth;
    preferredSize = minSize = maxSize = width;
    return true;
}

void CustomGenericToolbarItem::paintButtonArea (juce::Graphics&, int, int, bool, bool) {}

void CustomGenericToolbarItem::contentAreaChanged (const juce::Rectangle<int>& newBounds)
{
    if (mContent != nullptr)
        mContent->setBounds (newBounds);
}

void CustomGenericToolbarItem::SetContent (juce::Component* content)
{
    mContent = content;
    if (content != nullptr)
        addAndMakeVisible (content);
}

void KXToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>&) {}

void KXToolbarItemFactory::getDefaultItemSet (juce::Array<int>&) {}

juce::ToolbarItemComponent* KXToolbarItemFactory::createItem (int itemId)
{
    if (itemId >= FIRST_GENERIC_ID && itemId <= LAST_GENERIC_ID)
        return new CustomGenericToolbarItem (itemId);
    if (itemId == MPE_ITEM_ID)
    {
        auto caption = std::make_unique<juce::DrawableText>();
        caption->setText (juce::translate ("MPE"));
        caption->setColour (juce::Colour (MPE_CAPTION_COLOUR));
        caption->setBoundingBox (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 38.0f, 37.0f)));
        caption->setJustification (juce::Justification::centred);
        return new juce::ToolbarButton (itemId, juce::translate ("MPE"), std::move (caption), nullptr);
    }
    return nullptr;
}
