#pragma once

#include "core/base/SafeDialogListener.h"
#include "gui/SafeDialog.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A dialog owner that writes down what its dialogs tell it and answers as the test sets it up. */
class RecordingOwner : public SafeDialogListener
{
public:
    struct Answer
    {
        juce::String dialogID;
        int result;
        juce::var userData;
    };

    juce::Rectangle<int> GetMaxSize() override { return maxSize; }
    juce::Rectangle<int> GetMinSize() override { return minSize; }
    bool CanResizeVertically() override { return canResizeVertically; }
    bool CanResizeHorizontally() override { return canResizeHorizontally; }
    void OnDialogUserResize (juce::Rectangle<int> contentBounds) override { resizes.push_back (contentBounds); }
    bool OnDialogClose (juce::String dialogID) override;
    bool OnSafeMsgButtonClicked (juce::String dialogID, int buttonResult, juce::var userData) override;
    void OnSafeDialogShow() override { ++shows; }

    juce::Rectangle<int> maxSize { 0, 0, MAX_CONTENT_SIZE, MAX_CONTENT_SIZE };
    juce::Rectangle<int> minSize;
    bool canResizeVertically = true;
    bool canResizeHorizontally = true;
    bool allowClose = true;
    bool allowAnswer = true;
    /** Runs inside `OnSafeMsgButtonClicked`, before it answers. */
    std::function<void()> whileAnswering;

    std::vector<juce::Rectangle<int>> resizes;
    std::vector<juce::String> closeRequests;
    std::vector<Answer> answers;
    int shows = 0;
};

/** Collects the action messages of a broadcaster. */
class MessageLog : public juce::ActionListener
{
public:
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** A plain stage of 800 by 600 (no GUI manager, so it is its own dialogs' host) and a fresh dialog manager for
    every test. */
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A mouse event on `c` at `position`, pressed at `downPosition` (both in `c`'s coordinates). */
    static juce::MouseEvent MouseAt (juce::Component& c, juce::Point<int> position,
                                     juce::Point<int> downPosition, int clicks = 1);

    /** Presses on the dialog at `from` and drags by `offset`. */
    static void Drag (SafeDialog& dialog, juce::Point<int> from, juce::Point<int> offset);

    juce::Component stage;
};

/** The dialog manager is process-wide; a test that made one without counting itself in lets it go here. */
void ReleaseUncountedDialogManager();
