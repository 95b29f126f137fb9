#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toolbar item that holds one component of the module's. */
class CustomGenericToolbarItem : public juce::ToolbarItemComponent
{
public:
    explicit CustomGenericToolbarItem (int itemId);

    bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize,
                              int& maxSize) override;
    void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged (const juce::Rectangle<int>& newBounds) override;

    /** Puts `content` into the item (not owned). */
    void SetContent (juce::Component* content);

private:
    juce::Component::SafePointer<juce::Component> mContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomGenericToolbarItem)
};

/** Makes the editor's toolbar items. Ids 10000 to 10500 are generic items for the module's components. */
class KXToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    static constexpr int FIRST_GENERIC_ID = 10000;
    static constexpr int LAST_GENERIC_ID = 10500;
    static constexpr int MIDI_ITEM_ID = 14;
    static constexpr int MPE_ITEM_ID = 15;

    KXToolbarItemFactory() = default;

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;

    /** The next free generic item id. */
    int NextGenericId() { return mNextGenericId++; }
    /** The id the next moved component would get; ids below it may be on the toolbar. */
    int PeekNextGenericId() const { return mNextGenericId; }
    /** Starts the generic ids again at FIRST_GENERIC_ID, once their items are gone. */
    void ResetGenericIds() { mNextGenericId = FIRST_GENERIC_ID; }

private:
    int mNextGenericId = FIRST_GENERIC_ID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToolbarItemFactory)
};
