#pragma once

#include "../dialogs/DeliveredInput.h"
#include "EditorEventsFixture.h"

#include "editor/Toolbar.h"
#include "gui/SafeDialogManager.h"

#include <memory>

/** The real editor of the instance on the display named by DISPLAY, shown, painted and with its toolbar on screen,
    driven by real X input. Skipped without a display or the X test extension. */
class EditorOnScreen : public EditorEvents
{
protected:
    void SetUp() override
    {
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        EditorEvents::SetUp();
        if (HasFatalFailure())
            return;
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_TRUE (ShowOnDesktop (*editor, { 20, 20 }));
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Bar().isShowing(); }));
        mouse = std::make_unique<DeliveredInput> (input, *editor);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (auto* manager = SafeDialogManager::getWithoutCreating())
            manager->CloseAllModalDialogs();
        mouse.reset();
        editor.reset();
        EditorEvents::TearDown();
    }

    KXToolbar& Bar() { return *Gui().GetToolbar(); }

    /** Clicks the middle of the first item with `itemId`; false when it is not showing on the toolbar. */
    bool ClickItem (int itemId)
    {
        auto* item = Bar().FindItem (itemId);
        if (item == nullptr || ! item->isShowing())
            return false;
        const auto centre = item->getScreenBounds().getCentre();
        input.Click (centre.x, centre.y);
        return true;
    }

    /** Gives the editor's GUI the keyboard focus and waits until it has it. */
    bool FocusGui()
    {
        Gui().grabKeyboardFocus();
        return PumpMessagesUntil ([&] { return Gui().hasKeyboardFocus (true); });
    }

    XTestInput input;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    /** Mouse steps that wait until the editor has them. */
    std::unique_ptr<DeliveredInput> mouse;
};
