#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The owner of an in-editor dialog: gives its size limits and resize freedom, hears resizes, close requests, the
    show and the answers of message boxes. Every operation has a default, so an owner overrides only what it needs.
    Message thread. */
class SafeDialogListener
{
public:
    virtual ~SafeDialogListener() = default;

    /** Width and height are the largest content size. */
    virtual juce::Rectangle<int> GetMaxSize() { return { 0, 0, MAX_CONTENT_SIZE, MAX_CONTENT_SIZE }; }

    /** Width and height are the smallest content size. */
    virtual juce::Rectangle<int> GetMinSize() { return {}; }

    virtual bool CanResizeVertically() { return true; }
    virtual bool CanResizeHorizontally() { return true; }

    /** The user dragged a border; `contentBounds` is where the content should now sit, in the dialog's coordinates. */
    virtual void OnDialogUserResize (juce::Rectangle<int> /*contentBounds*/) {}

    /** The close button or Escape was pressed; answer false to keep the dialog open. */
    virtual bool OnDialogClose (juce::String /*dialogID*/) { return true; }

    /** A message box was answered with `buttonResult` ("Cancel" 0, "OK" 1, "No" 2, "Yes" 3); answer false to keep
        the box open. */
    virtual bool OnSafeMsgButtonClicked (juce::String /*dialogID*/, int /*buttonResult*/, juce::var /*userData*/)
    {
        return true;
    }

    /** The dialog is showing and has taken keyboard focus (one message-loop turn after the show). */
    virtual void OnSafeDialogShow() {}

    static constexpr int MAX_CONTENT_SIZE = 32767;
};
