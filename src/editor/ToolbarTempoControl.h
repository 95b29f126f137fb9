#pragma once

#include "editor/ToolbarItems.h"

/** The tempo item: shows a tempo in beats per minute, changed by dragging vertically (one per pixel, up raises it)
    or by typing. It only holds the value: every change goes to the toolbar as a change message, and the toolbar
    writes the core's tempo back. Message thread. */
class ToolbarTempoControl : public MyBorderToolbarItem,
                            public juce::Label::Listener,
                            public juce::ChangeBroadcaster
{
public:
    static constexpr int ART_WIDTH = 134;
    /** The item is this much wider than its art. */
    static constexpr int EXTRA_WIDTH = 5;

    ToolbarTempoControl (int itemId, const juce::String& text, float minTempo, float maxTempo, float tempo);
    ~ToolbarTempoControl() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool getToolbarItemSizes (int depth, bool isVertical, int& preferredSize, int& minSize, int& maxSize) override;
    void paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool isButtonDown) override;

    void labelTextChanged (juce::Label* label) override;
    void editorShown (juce::Label* label, juce::TextEditor& editor) override;

    /** Shows `tempo` without notification, only when it lies within the range. */
    void SetTempoFromOutside (float tempo);

    /** The label's form: two decimals. */
    static juce::String LabelText (float tempo);
    /** The text editor's form: the shortest plain form, up to six significant digits. */
    static juce::String EditText (float tempo);

    StateImage mArt;
    /** The art is parsed when the item is first painted. */
    bool mArtLoaded = false;
    float mMinTempo;
    float mMaxTempo;
    float mTempo;
    juce::Label mLabel;
    bool mLabelHovered = false;
    bool mDragged = false;
    float mTempoAtMouseDown = 0.0f;

private:
    bool InRange (float tempo) const { return tempo >= mMinTempo && tempo <= mMaxTempo; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarTempoControl)
};
