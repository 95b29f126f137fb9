/*
 * Records what dialogs tell their owner and feeds them made-up mouse events, as the base of the
 * dialog tests. The owner's callbacks store each call and return the answer the test has set. The
 * fixture sizes its stage before a test and lets go of an uncounted dialog manager after it.
 */
#include "DialogFixtures.h"

#include "gui/SafeDialogManager.h"

bool RecordingOwner::OnDialogClose (juce::String dialogID)
{
    closeRequests.push_back (dialogID);
    return allowClose;
}

bool RecordingOwner::OnSafeMsgButtonClicked (juce::String dialogID, int buttonResult, juce::var userData)
{
    // Runs before the answer is recorded, so the hook finds `answers` still without this one.
    if (whileAnswering)
        whileAnswering();
    answers.push_back ({ dialogID, buttonResult, userData });
    return allowAnswer;
}

//==============================================================================
void DialogTest::SetUp()
{
    stage.setBounds (0, 0, 800, 600);
    stage.setVisible (true);
}

void DialogTest::TearDown()
{
    ReleaseUncountedDialogManager();
}

juce::MouseEvent DialogTest::MouseAt (juce::Component& c, juce::Point<int> position, juce::Point<int> downPosition,
                                      int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             downPosition.toFloat(), now, clicks, position != downPosition);
}

void DialogTest::Drag (SafeDialog& dialog, juce::Point<int> from, juce::Point<int> offset)
{
    dialog.mouseDown (MouseAt (dialog, from, from));
    dialog.mouseDrag (MouseAt (dialog, from + offset, from));
    dialog.mouseUp (MouseAt (dialog, from + offset, from));
}

void ReleaseUncountedDialogManager()
{
    if (SafeDialogManager::InstanceCount() == 0 && SafeDialogManager::getWithoutCreating() != nullptr)
    {
        // Counting in and straight out takes the count from 0 to 1 and back, so this release is
        // the last one.
        SafeDialogManager::AddInstanceWithoutCreating();
        SafeDialogManager::ReleaseInstance();
    }
}
