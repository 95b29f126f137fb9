/*
 * Checks the general calls a module makes on its host: extended values, logging, dropped files,
 * calls on the message thread, preset categories, panel size, toolbar moves and zoom. Tests call
 * through Host() on the fixture's first instance, then read the effect from the GUI, the core or
 * the recording module. Logging, scrolling and preset messages show up while messages are
 * dispatched, so those tests pump until a condition holds instead of checking straight after the
 * call. Zoom steps depend on their order, because a zoom call starts from the view the one before
 * it left.
 */
#include "ServicesFixture.h"

#include "core/interface/KXResources.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "core/base/MessageConstants.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"

#include <thread>

class GeneralServices : public ServicesTest
{
protected:
    KXHost& Host() { return *First().host; }

    // Only p1 and p4 matter to the codes tested here, so the other arguments stay 0 or null. The
    // code is a plain int so that an unknown one, such as 6, can go through the cast.
    int Extended (int code, void* p1, void* p4)
    {
        return Host().KXModule_GetExtendedValue ((ExtendedValueCode) code, 0, 0, 0, 0, 0, 0, p1, nullptr, nullptr,
                                                 p4, nullptr);
    }
};

TEST_F (GeneralServices, ExtendedValueCodes)
{
    // Code 4: the product's data folder, NUL-filled to 2047 bytes; the module's last byte stays its own.
    std::vector<char> buffer (2048, 'z');
    // The buffer starts full of 'z', so a byte the call leaves alone can be told from one it sets
    // to zero.
    EXPECT_EQ (Extended (EXTENDED_DATA_FOLDER, nullptr, buffer.data()), 1);
    const auto expected = ProductFolder().getFullPathName() + "/";
    EXPECT_EQ (juce::String::fromUTF8 (buffer.data()), expected);
    // The byte count leaves out the terminator, so the loop starts on the terminator itself and
    // ends at index 2046. Counting characters instead would start too early for a path with
    // non-ASCII letters.
    for (size_t i = (size_t) expected.getNumBytesAsUTF8(); i < 2047; ++i)
        ASSERT_EQ (buffer[i], 0) << "byte " << i;
    EXPECT_EQ (buffer[2047], 'z');
    // A null target still answers 1, so the result does not tell whether a path was written.
    EXPECT_EQ (Extended (EXTENDED_DATA_FOLDER, nullptr, nullptr), 1);

    // Code 3 logs the text; code 5 reports the modifier keys; unknown codes answer 0.
    char text[] = "module says hello";
    EXPECT_EQ (Extended (EXTENDED_LOG_TEXT, text, nullptr), 0);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return log.IndexOf ("module says hello") >= 0; }));
    // Starting at -1 makes the check for 0 or more pass only if the call wrote a value.
    int modifiers = -1;
    EXPECT_EQ (Extended (EXTENDED_MODIFIER_KEYS, &modifiers, nullptr), 0);
    EXPECT_GE (modifiers, 0);
    // Both pointers are usable here, so the 0 comes from the code and not from a missing argument.
    EXPECT_EQ (Extended (6, &modifiers, buffer.data()), 0);
}

TEST_F (GeneralServices, ProductNameAndModuleLogLines)
{
    EXPECT_STREQ (Host().KXModule_GetProductName(), "Plinkett 72Q");

    // The module's log text is 8-bit; a null text is an empty line.
    auto* resources = First().core->GetResources();
    ASSERT_NE (resources, nullptr);
    // Other empty lines may already be in the log, so the null text is proved by a rise of exactly
    // one.
    const int emptyLines = log.Count ("");
    resources->Log ("Caf\xe9 log");
    resources->Log (nullptr);
    // The module's single byte e9 must arrive as the letter U+00E9, which UTF-8 spells with the
    // two bytes c3 a9.
    const juce::String cafe (juce::CharPointer_UTF8 ("Caf\xc3\xa9 log"));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return log.IndexOf (cafe) >= 0 && log.Count ("") == emptyLines + 1; }));
}

TEST_F (GeneralServices, DropExtensionsOnlyGrow)
{
    Host().KXModule_RegisterDropFileExtension (".wav");
    Host().KXModule_RegisterDropFileExtension (".wav");
    Host().KXModule_RegisterDropFileExtension (nullptr);
    // Three calls leave two entries: the repeated extension is kept and the null one adds nothing.
    EXPECT_EQ (First().Gui().mDropFileExtensions, (juce::StringArray { ".wav", ".wav" }));
}

TEST_F (GeneralServices, DroppedFilesOfARegisteredTypeReachTheModule)
{
    Host().KXModule_RegisterDropFileExtension (".wav");
    // The upper-case extension must match the registered ".wav", and the accented name must reach
    // the module unchanged.
    const auto loop = home.getChildFile (juce::String (juce::CharPointer_UTF8 ("Loops/Loop \xc3\xa9.WAV")));
    const auto path = loop.getFullPathName();
    ASSERT_TRUE (loop.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (loop.replaceWithText ("RIFF"));
    const auto other = home.getChildFile ("notes.txt");
    ASSERT_TRUE (other.replaceWithText ("text"));

    auto& gui = First().Gui();
    EXPECT_FALSE (gui.isInterestedInFileDrag ({ other.getFullPathName() }));
    gui.filesDropped ({ other.getFullPathName() }, 0, 0);
    EXPECT_EQ (First().module.Count (NOTIFY_FILE_DROPPED), 0) << "other files are passed over";

    EXPECT_TRUE (gui.isInterestedInFileDrag ({ path }));
    // The text file is skipped, the first copy of the path is reported, and the second copy is
    // not, so three files give one notice.
    gui.filesDropped ({ other.getFullPathName(), path, path }, 0, 0);
    ASSERT_EQ (First().module.Count (NOTIFY_FILE_DROPPED), 1) << "the first module file ends the drop";
    const auto& notice = First().module.notices.back();
    EXPECT_EQ (notice.d, 0.0);
    EXPECT_EQ (notice.texts, juce::StringArray (path));

    // Without a module the file is passed over.
    First().core->mModule = nullptr;
    // The recorder object stays alive while the core's pointer is null, so its count can still be
    // read; it stays at the 1 from the drop before.
    gui.filesDropped ({ path }, 0, 0);
    First().core->mModule = &First().module;
    EXPECT_EQ (First().module.Count (NOTIFY_FILE_DROPPED), 1);
}

TEST_F (GeneralServices, CallFunctionOnMessageThreadReturnsItsResult)
{
    static auto twice = [] (void* arg) -> void* { return (void*) ((intptr_t) arg * 2); };
    EXPECT_EQ ((intptr_t) Host().KXModule_CallFunctionOnMessageThread (twice, (void*) 21), 42);

    // From another thread the call waits until the message thread has run it.
    std::atomic<intptr_t> answer { 0 };
    std::atomic<bool> ranOnMessageThread { false };
    // Only a lambda without captures converts to a function pointer. A static pointer can be used
    // without capture, which lets the callback reach the local flag.
    static std::atomic<bool>* flag = &ranOnMessageThread;
    auto whereAmI = [] (void* arg) -> void* {
        *flag = juce::MessageManager::getInstance()->isThisTheMessageThread();
        return arg;
    };
    std::thread other ([&] { answer = (intptr_t) Host().KXModule_CallFunctionOnMessageThread (whereAmI, (void*) 7); });
    // Pumping has to come before the join: the other thread is blocked until this one runs the
    // function, so joining first would leave both waiting.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return answer == 7; }));
    other.join();
    EXPECT_TRUE (ranOnMessageThread);
}

TEST_F (GeneralServices, PresetCategoryCheckIgnoresCase)
{
    auto& presets = *First().Gui().GetPresetManager();
    // Selecting a category makes its list when missing and publishes the names the module's threads read.
    presets.SetCategory ("User Presets");
    EXPECT_TRUE (Host().KXModule_PresetCategoryExists ("user presets"));
    EXPECT_FALSE (Host().KXModule_PresetCategoryExists ("Bass"));
    EXPECT_FALSE (Host().KXModule_PresetCategoryExists (nullptr));
    // A null category is looked up as the empty name. It was not found above; asking for the ""
    // list and selecting a category again makes it known.
    presets.GetCatPresetList ("", false);
    presets.SetCategory ("User Presets");
    EXPECT_TRUE (Host().KXModule_PresetCategoryExists (nullptr));
}

TEST_F (GeneralServices, SetSizeSizesThePanel)
{
    Host().KXModule_SetSize (640, 360);
    EXPECT_EQ (First().Panel().GetPanelSize(), juce::Rectangle<int> (0, 0, 640, 360));
}

TEST_F (GeneralServices, ComponentsMovedToTheToolbarLandAfterHelpInCallOrder)
{
    auto& toolbar = *First().Gui().GetToolbar();
    int help = -1;
    for (int i = 0; i < toolbar.getNumItems(); ++i)
        if (toolbar.getItemId (i) == 23)
            help = i;

    const auto a = MakeKnob (First(), "A");
    const auto b = MakeKnob (First(), "B");
    Host().KXModule_MoveToToolbar (a, true);
    // The unknown handle sits between two good ones to show that it uses up neither a toolbar
    // place nor an id: b still gets the second generic id, directly after a.
    Host().KXModule_MoveToToolbar (999999, true);
    Host().KXModule_MoveToToolbar (b, true);

    EXPECT_EQ (toolbar.getItemId (help + 1), KXToolbarItemFactory::FIRST_GENERIC_ID);
    EXPECT_EQ (toolbar.getItemId (help + 2), KXToolbarItemFactory::FIRST_GENERIC_ID + 1);
    auto* widget = Component (First(), b)->widget;
    EXPECT_EQ (widget->getParentComponent(), toolbar.getItemComponent (help + 2));
}

TEST_F (GeneralServices, ZoomJumpsThenScrollsAndZoomsOut)
{
    auto& gui = First().Gui();
    const auto a = MakeKnob (First(), "A");
    Host().ModuleComponent_SetPosition (a, 300, 200);

    Host().KXModule_ZoomToComponent (a, 2.0);
    ASSERT_NE (gui.GetZoomViewport(), nullptr);
    EXPECT_EQ (gui.GetZoomViewport()->getViewedComponent(), &First().Panel());
    EXPECT_FLOAT_EQ (First().Panel().getTransform().mat00, 2.0f);

    // Centred on the component: ((panel size / zoom - component size) / 2 subtracted from its place) * zoom.
    auto* knob = Component (First(), a)->widget;
    // The arithmetic repeats the cut to whole pixels before the subtraction, since the comparison
    // is exact. For instance, a panel 700 wide and a knob 50 wide at x 300 give (350 - 50) / 2 =
    // 150, then (300 - 150) * 2 = 300.
    const auto centred = [&] (juce::Component& w) {
        auto& panel = First().Panel();
        const juce::Point<int> o ((int) ((panel.getWidth() / 2.0 - w.getWidth()) * 0.5),
                                  (int) ((panel.getHeight() / 2.0 - w.getHeight()) * 0.5));
        return ((w.getPosition() - o).toDouble() * 2.0).toInt();
    };
    EXPECT_EQ (gui.GetZoomViewport()->getViewPosition(), centred (*knob));

    // At the same zoom the view scrolls to the next component instead of jumping.
    const auto b = MakeKnob (First(), "B");
    Host().ModuleComponent_SetPosition (b, 400, 300);
    const auto before = gui.GetZoomViewport()->getViewPosition();
    Host().KXModule_ZoomToComponent (b, 2.0);
    // Read before any message is pumped, the position has not moved yet; a jump would already show
    // here.
    EXPECT_EQ (gui.GetZoomViewport()->getViewPosition(), before);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return gui.GetZoomViewport()->getViewPosition()
                                                  == centred (*Component (First(), b)->widget); }));

    // Handle 0 ends the zoom even though the factor passed is still 2.0.
    Host().KXModule_ZoomToComponent (0, 2.0);
    EXPECT_EQ (gui.GetZoomViewport(), nullptr);
    EXPECT_EQ (First().Panel().getParentComponent(), &gui);
    EXPECT_TRUE (First().Panel().getTransform().isIdentity());
}

TEST_F (GeneralServices, ZoomHidesTheOpenPresetBrowserAndShowsItAgainAtThePresetDisplay)
{
    auto& gui = First().Gui();
    auto& presets = *gui.GetPresetManager();
    struct Recorder : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } relayed;
    presets.addActionListener (&relayed);

    const auto a = MakeKnob (First(), "A");
    Host().ModuleComponent_SetPosition (a, 300, 200);
    auto* display = gui.GetToolbar()->FindItem (KXToolbarItemFactory::PRESET_DISPLAY_ID);
    ASSERT_NE (display, nullptr);
    // The display's bounds are relative to its parent, so the corner is converted to the GUI's
    // coordinates, in which the browser is placed.
    const auto below = gui.getLocalPoint (display->getParentComponent(), display->getBounds().getBottomLeft());

    // Closed, a zoom opens nothing.
    Host().KXModule_ZoomToComponent (a, 2.0);
    Host().KXModule_ZoomToComponent (0, 1.0);
    EXPECT_FALSE (presets.IsPresetDropDownShowing());

    // The rounds build on each other: the first zooms in, the second meets an unknown handle while
    // zoomed, and the third leaves the zoom. The browser has to come back in all three.
    for (const auto& [handle, zoom] : { std::pair<KXHandle, double> { a, 2.0 }, { 999999, 2.0 }, { 0, 1.0 } })
    {
        SCOPED_TRACE (juce::String (handle) + " at " + juce::String (zoom));
        ASSERT_TRUE (gui.ShowPresetBrowser());
        auto& browser = presets.GetBrowser();
        // Moving the browser away first proves that the zoom call put it below the display.
        browser.setTopLeftPosition (5, 5);
        // The message from opening must arrive and be cleared first, or it would be counted among
        // the two that the zoom sends.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return relayed.messages.contains (SHOWING_DROP_PRESETS); }));
        relayed.messages.clear();

        Host().KXModule_ZoomToComponent (handle, zoom);
        EXPECT_TRUE (presets.IsPresetDropDownShowing());
        EXPECT_EQ (browser.getParentComponent(), &gui);
        EXPECT_EQ (browser.getPosition(), below) << "shown again below the preset display";
        ASSERT_TRUE (PumpMessagesUntil ([&] { return relayed.messages.size() == 2; }));
        EXPECT_EQ (relayed.messages, juce::StringArray (HIDING_DROP_PRESETS, SHOWING_DROP_PRESETS));
        // Closing the browser and draining its messages gives the next round a closed browser and
        // an empty record.
        browser.HideDropList (true);
        ASSERT_TRUE (PumpPendingMessages());
        relayed.messages.clear();
    }
    presets.removeActionListener (&relayed);
}
