/*
 * Exercises labels from both sides: typing, clicks and mouse moves on the component, and text,
 * font and colour calls through the host interface. What the module would notice is read from the
 * record's text field and its log of callbacks, what the user would see from the label itself. A
 * text change that gets reported shows up as two log entries, first the text change and then event
 * 17. Typed edits, text from other threads and restored presets need the message loop to run
 * before their result can be checked.
 */
#include "LabelFixture.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"
#include "gui/ThreadSafeOperations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using Calls = std::vector<std::string>;

namespace
{
const auto LEFT = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

// The count includes the terminator. If a cut leaves just the first byte of a two-byte character,
// such as 0xC3 of é, the result is false.
bool IsWholeUtf8 (const char* text)
{
    return juce::CharPointer_UTF8::isValidString (text, (int) std::strlen (text) + 1);
}
} // namespace

class LabelEdit : public LabelTest {};

TEST_F (LabelEdit, ClickTypeAndReturnWritesTheRecordThenReportsTextAndEvent)
{
    const auto h = MakeLabel ("Patch name", "title");
    Host().ModuleLabel_SetEditable (h, true, false);
    auto& label = LabelOf (h);
    // The click at (10, 10) has to fall inside the label, and a label without a size contains no
    // point.
    label.setBounds (0, 0, 120, 20);

    // A single click that is not a drag opens the editor.
    label.mouseUp (MouseAt (label, { 10, 10 }, LEFT, { 10, 10 }));
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->selectAll();
    label.getCurrentTextEditor()->insertTextAtCaret ("Warm Pad");
    PressReturn (label);

    auto& record = RecordOf (h);
    EXPECT_STREQ (record.text, "Warm Pad");
    // The callbacks get a pointer to the record's own field, and the log copies the text during
    // the call. Finding "Warm Pad" in both entries therefore shows that the field was written
    // before either callback ran.
    EXPECT_EQ (record.calls, (Calls { "53 Warm Pad", "51 17 Warm Pad" }));
    EXPECT_TRUE (record.pointersWereOwnField);

    // Committing the same text again reports nothing.
    TypeAndCommit (h, "Warm Pad");
    EXPECT_EQ (record.calls.size(), 2u);
}

TEST_F (LabelEdit, TextLongerThanTheRecordIsCutAtACharacterBoundaryAndTerminated)
{
    const auto h = MakeLabel ("");
    Host().ModuleLabel_SetEditable (h, false, true);
    auto& record = RecordOf (h);
    std::memset (record.text, 'x', sizeof (record.text)); // no terminator anywhere: the host must write one

    struct Case
    {
        const char* what;
        juce::String text;
    };
    const juce::String twoByte = juce::String::fromUTF8 ("\xc3\xa9");          // é
    const juce::String fourByte = juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9"); // a keyboard emoji
    const Case cases[] = {
        { "two-byte characters across the end", juce::String::repeatedString (twoByte, 700) },
        { "one byte short, then a four-byte character", juce::String::repeatedString ("a", 1021) + fourByte + "b" },
        { "ASCII exactly one byte too long", juce::String::repeatedString ("z", ModuleLabel::TEXT_BYTES) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts the count afresh, so the two calls expected below belong to this text alone.
        record.calls.clear();
        TypeAndCommit (h, c.text);

        const size_t length = std::strlen (record.text);
        EXPECT_LT (length, (size_t) ModuleLabel::TEXT_BYTES);
        // One byte goes to the terminator, and a four-byte character that does not fit can leave
        // up to three more unused: TEXT_BYTES - 1 - 3 = TEXT_BYTES - 4. With a field of 1024
        // bytes, 1021 letters leave room for two bytes, so the emoji is dropped whole.
        EXPECT_GE (length, (size_t) ModuleLabel::TEXT_BYTES - 4);
        EXPECT_TRUE (IsWholeUtf8 (record.text));
        // Searching backwards from position 0 can match just at the start, which makes this a
        // prefix test.
        EXPECT_TRUE (c.text.toStdString().rfind (record.text, 0) == 0) << "the kept bytes are the text's start";
        ASSERT_EQ (record.calls.size(), 2u);
        EXPECT_EQ (record.calls[0], "53 " + std::string (record.text));
        // The label itself keeps the whole text.
        EXPECT_EQ (LabelOf (h).getText(), c.text);
    }
}

TEST_F (LabelEdit, ProgramTextReachesTheModuleOnlyWhenItDiffersFromTheRecord)
{
    const auto h = MakeLabel ("Init");
    auto& record = RecordOf (h);

    // This call runs on the message thread, so its effect can be checked without pumping messages.
    Host().ModuleLabel_SetNativeText (h, "Init"); // already shown
    EXPECT_TRUE (record.calls.empty());

    // Stands for a module that has already changed its own field. The label still shows "Init" and
    // must be updated, but telling the module would be no news.
    std::strcpy (record.text, "Bass");
    Host().ModuleLabel_SetNativeText (h, "Bass"); // new for the label, known to the module
    EXPECT_EQ (LabelOf (h).getText(), "Bass");
    EXPECT_TRUE (record.calls.empty());

    // Differs from both the label and the record, so it is reported. The single byte 0xE9 arrives
    // in the record as the two UTF-8 bytes C3 A9.
    Host().ModuleLabel_SetNativeText (h, "Lead \xe9"); // 8-bit text: 0xE9 is é
    EXPECT_EQ (LabelOf (h).getText(), juce::String::fromUTF8 ("Lead \xc3\xa9"));
    EXPECT_EQ (record.calls, (Calls { "53 Lead \xc3\xa9", "51 17 Lead \xc3\xa9" }));
}

TEST_F (LabelEdit, TextFromAnotherThreadShowsOnlyTheLatestOnTheMessageThread)
{
    const auto h = MakeLabel ("start");
    auto& label = LabelOf (h);
    auto* queue = Core().GetGuiManager()->GetDeferredQueue();

    std::thread moduleThread ([this, h] {
        Host().ModuleLabel_SetNativeText (h, "first");
        Host().ModuleLabel_SetNativeText (h, "second");
    });
    // Both calls have returned by now, but no message has been pumped, so the label must still
    // show its old text and the second request must have replaced the first in the queue.
    moduleThread.join();

    EXPECT_EQ (label.getText(), "start");
    EXPECT_EQ (queue->NumPendingFor (static_cast<KXComponent*> (&label), TSUpdaterBase::KIND_SET_LABEL_TEXT), 1);
    // Waits for any new text, not for "second": if "first" were shown on the way, the wait would
    // end there and the next check would fail.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return label.getText() != "start"; }));
    EXPECT_EQ (label.getText(), "second");
    EXPECT_EQ (RecordOf (h).calls, (Calls { "53 second", "51 17 second" }));
}

TEST_F (LabelEdit, OnlyEditableOrNumberLabelsTravelInPresetsAndRestoreQuietly)
{
    const auto plain = MakeLabel ("caption", "caption");
    const auto editable = MakeLabel ("My Patch", "patchName");
    const auto number = MakeLabel ("12", "voices");
    Host().ModuleLabel_SetEditable (editable, true, false);
    // This label is never made editable, so being a number editor must be enough to have it saved.
    Host().ModuleLabel_SetIsNumberEditor (number, true);
    Host().ModuleLabel_SetNumberEditorRange (number, 1, 16);
    auto& container = *Core().GetGuiManager()->GetContainer();

    juce::ValueTree saved ("pd");
    container.SaveToPresetTree (saved);
    // Properties go by the record's name, not by the label's text, and a plain caption leaves none
    // behind.
    EXPECT_FALSE (saved.hasProperty ("caption"));
    EXPECT_EQ (saved.getProperty ("patchName").toString(), "My Patch");
    EXPECT_EQ (saved.getProperty ("voices").toString(), "12");

    for (auto h : { plain, editable, number })
        RecordOf (h).calls.clear();

    juce::ValueTree preset ("pd");
    preset.setProperty ("caption", "changed", nullptr);
    preset.setProperty ("patchName", "Glass Bells", nullptr);
    preset.setProperty ("voices", "40", nullptr); // out of range: corrected, and the correction is news
    container.LoadFromPresetTree (preset);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return LabelOf (editable).getText() == "Glass Bells"; }));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return LabelOf (number).getText() == "12"; }));

    EXPECT_EQ (LabelOf (plain).getText(), "caption");
    EXPECT_TRUE (RecordOf (editable).calls.empty()) << "restored text is not reported";
    EXPECT_TRUE (RecordOf (plain).calls.empty());
    // 40 lies outside 1 to 16 but is not pulled to the nearest limit, 16: the label ends at 12,
    // its text before the load. The module is told of this, while the accepted text of the other
    // label stays silent.
    EXPECT_EQ (RecordOf (number).calls, (Calls { "53 12", "51 17 12" }));
}

//==============================================================================
class LabelLook : public LabelTest {};

TEST_F (LabelLook, FontNamesFollowTheirRules)
{
    const auto h = MakeLabel ("text");
    auto& label = LabelOf (h);

    Host().ModuleLabel_SetFont (h, "trebuchet ms", 18, true, false);
    EXPECT_EQ (label.GetLabelFont().getTypefaceName(), "Trebuchet");
    EXPECT_EQ (label.GetLabelFont().getHeight(), 18.0f);
    EXPECT_TRUE (label.GetLabelFont().isBold());

    // Bold and italic are both asked for and both dropped for this name, which also keeps the
    // caller's spelling.
    Host().ModuleLabel_SetFont (h, "ARIAL black", 12, true, true);
    EXPECT_EQ (label.GetLabelFont().getTypefaceName(), "ARIAL black");
    EXPECT_FALSE (label.GetLabelFont().isBold());
    EXPECT_FALSE (label.GetLabelFont().isItalic());
    EXPECT_EQ (label.getFont().getHeight(), 12.0f) << "the font is applied to the label";

    // A font the module ships is found by its file name and keeps its own style; flags are only added.
    ResourceManager::AddFont (juce::Font ("Liberation Serif", 10.0f, juce::Font::italic), "Panel-Serif.ttf");
    // The file name matches whatever its case. The size becomes 22 instead of the registered 10,
    // and passing false for italic does not remove the font's own italic.
    Host().ModuleLabel_SetFont (h, "panel-serif.TTF", 22, true, false);
    EXPECT_EQ (label.GetLabelFont().getTypefaceName(), "Liberation Serif");
    EXPECT_EQ (label.GetLabelFont().getHeight(), 22.0f);
    EXPECT_TRUE (label.GetLabelFont().isItalic());
    EXPECT_TRUE (label.GetLabelFont().isBold());

    // A scale of zero is refused and the width stays at 1.0.
    Host().ModuleLabel_SetHorizontalScale (h, 0.0);
    EXPECT_EQ (label.GetLabelFont().getHorizontalScale(), 1.0f);
    Host().ModuleLabel_SetHorizontalScale (h, 0.8);
    EXPECT_FLOAT_EQ (label.getFont().getHorizontalScale(), 0.8f);
}

TEST_F (LabelLook, HoverColourShowsOnlyWhenCustomAndFollowsTheTextColour)
{
    const auto h = MakeLabel ("hover me");
    auto& label = LabelOf (h);
    const auto textColour = [&] { return label.findColour (juce::Label::textColourId); };
    const auto move = MouseAt (label, { 3, 3 }, {}, { 3, 3 });

    Host().ModuleLabel_SetTextColor (h, 10, 20, 30, 255);
    Host().ModuleLabel_SetTextHoverColor (h, 250, 0, 0, 255);
    label.mouseMove (move);
    EXPECT_EQ (textColour(), juce::Colour (10, 20, 30)) << "custom hover colour is off";

    // Both start as true, so a false below must have been written by the label.
    bool takesClicks = true, childrenTakeClicks = true;
    Host().ModuleLabel_SetEditable (h, false, false);
    label.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks) << "nothing asks for the mouse yet";
    Host().ModuleLabel_SetHasCustomTextHoverColor (h, true);
    label.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_TRUE (takesClicks) << "a hover label takes the mouse";
    label.mouseMove (move);
    EXPECT_EQ (textColour(), juce::Colour (250, 0, 0));

    Host().ModuleLabel_SetTextColor (h, 0, 200, 0, 255); // while hovered: shown at once
    EXPECT_EQ (textColour(), juce::Colour (0, 200, 0));
    // Leaving must restore the text colour set during the hover, not (10, 20, 30), which was
    // current when the hover began.
    label.mouseExit (move);
    EXPECT_EQ (textColour(), juce::Colour (0, 200, 0));
    label.mouseMove (move);
    EXPECT_EQ (textColour(), juce::Colour (250, 0, 0));
}

TEST_F (LabelLook, MouseNotificationsGoOutOnlyWhenAskedForAndEnabled)
{
    const auto h = MakeLabel ("clicks");
    auto& label = LabelOf (h);
    label.setBounds (0, 0, 100, 20);
    auto& record = RecordOf (h);
    const auto leftDouble = MouseAt (label, { 5, 6 }, LEFT, { 5, 6 }, false, 2);

    label.mouseMove (MouseAt (label, { 5, 6 }, {}, { 5, 6 }));
    label.mouseDoubleClick (leftDouble);
    EXPECT_TRUE (record.calls.empty());

    Host().ModuleComponent_SetWantsMouseNotifications (h, true);
    label.mouseMove (MouseAt (label, { 5, 6 }, {}, { 5, 6 }));
    // Same position and click count as leftDouble, so the missing button alone must keep it out of
    // the log.
    label.mouseDoubleClick (MouseAt (label, { 5, 6 }, {}, { 5, 6 }, false, 2)); // no left button: not sent
    label.mouseDoubleClick (leftDouble);
    EXPECT_EQ (record.calls, (Calls { "36 5 6", "42 5 6" }));

    record.calls.clear();
    // Notifications are still switched on, so being disabled has to be enough to silence them.
    label.setEnabled (false);
    label.mouseMove (MouseAt (label, { 5, 6 }, {}, { 5, 6 }));
    EXPECT_TRUE (record.calls.empty());
}

// Passes if these calls return without a crash and the handle still leads to no component. The
// record outlives its label here, as it belongs to the fixture until teardown.
TEST_F (LabelLook, UnknownHandlesDoNothing)
{
    const auto h = MakeLabel ("x");
    Host().ModuleComponent_FreeComponent (h);
    const KXHandle gone = h;
    Host().ModuleLabel_SetNativeText (gone, "ghost");
    Host().ModuleLabel_SetFont (gone, "Arial", 12, false, false);
    Host().ModuleLabel_SetNumberEditorRange (gone, 0, 1);
    Host().ModuleLabel_SetEditable (gone, true, true);
    EXPECT_EQ (Core().GetGuiManager()->GetContainer()->GetKXComponent (gone).get(), nullptr);
}
