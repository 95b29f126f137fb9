/*
 * Builds labels inside a running plug-in instance and pairs them with records that log the host's
 * callbacks. MakeLabel stores the record and the handle, LabelOf finds the label by its handle,
 * and RecordOf goes from the label back to its record. Because labels point at their records,
 * teardown frees the labels first.
 */
#include "LabelFixture.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"

#include <cstring>

RecordingLabel::RecordingLabel (const char* recordName)
{
    std::strncpy (name, recordName, NAME_BYTES - 1);
    std::strncpy (displayName, recordName, NAME_BYTES - 1);
}

void RecordingLabel::TextChanged (char* t)
{
    // Compares addresses, not contents, and one wrong pointer keeps the flag false for good.
    pointersWereOwnField = pointersWereOwnField && t == text;
    calls.push_back (std::string ("53 ") + t);
}

void RecordingLabel::OnEvent (int code, int, int, int, double, void* p)
{
    // The event's pointer is read as terminated text, so this log suits events that carry a
    // string.
    pointersWereOwnField = pointersWereOwnField && p == text;
    calls.push_back ("51 " + std::to_string (code) + " " + static_cast<const char*> (p));
}

void RecordingLabel::MouseMoved (int x, int y, int)
{
    calls.push_back ("36 " + std::to_string (x) + " " + std::to_string (y));
}

void RecordingLabel::LeftDoubleClick (int x, int y, int)
{
    calls.push_back ("42 " + std::to_string (x) + " " + std::to_string (y));
}

//==============================================================================
void LabelTest::SetUp()
{
    InstanceFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE (StartInstance (nullptr, 8));
    log.Clear();
}

void LabelTest::TearDown()
{
    // GoogleTest runs TearDown even when SetUp failed, so there may be no processor yet. A handle
    // that a test has already freed is passed here a second time.
    if (processor != nullptr)
        for (auto handle : handles)
            Host().ModuleComponent_FreeComponent (handle);
    StopInstance();
    records.clear();
    InstanceFixture::TearDown();
}

KXHandle LabelTest::MakeLabel (const char* initialText, const char* recordName)
{
    // Held by pointer, so the record's address stays the same when the vector grows.
    records.push_back (std::make_unique<RecordingLabel> (recordName));
    const auto handle = Host().ModuleLabel_CreateLabelGUIObject (records.back().get(), initialText);
    EXPECT_NE (handle, 0);
    handles.push_back (handle);
    return handle;
}

KXLabel& LabelTest::LabelOf (KXHandle handle)
{
    auto* label = dynamic_cast<KXLabel*> (Core().GetGuiManager()->GetContainer()->GetKXComponent (handle).get());
    EXPECT_NE (label, nullptr);
    return *label;
}

RecordingLabel& LabelTest::RecordOf (KXHandle handle)
{
    return *static_cast<RecordingLabel*> (LabelOf (handle).moduleComponent);
}

void LabelTest::TypeAndCommit (KXHandle handle, const juce::String& text)
{
    auto& label = LabelOf (handle);
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->selectAll();
    // Replaces the old text, because all of it is selected.
    editor->insertTextAtCaret (text);
    PressReturn (label);
}

void PressReturn (KXLabel& label)
{
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The editor may be deleted once Return is handled, so the wait asks the label instead of
    // using this pointer.
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The editor hands Return on through a message of its own.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return label.getCurrentTextEditor() == nullptr; }));
}

juce::MouseEvent LabelTest::MouseAt (juce::Component& c, juce::Point<int> position, juce::ModifierKeys mods,
                                     juce::Point<int> downPosition, bool dragged, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             downPosition.toFloat(), now, clicks, dragged);
}
