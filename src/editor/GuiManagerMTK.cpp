/*
 * Shows, hides or toggles one MTK, built on first use, and connects its keyboard to the processor.
 */
#include "editor/GuiManager.h"

#include "core/PluginProcessor.h"
#include "midi/KXKeyboard.h"
#include "midi/MTK.h"

void GuiManager::ShowMTK (bool show)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mMTK == nullptr)
        mMTK = std::make_unique<MTK> (mCore);

    if (show)
        mMTK->Show();
    else
        mMTK->Hide();

    // Hiding passes a null listener, which cuts the keyboard off from the processor.
    KXMidiMessageListener* listener = show ? mCore->GetProcessor() : nullptr;
    mMTK->GetKeyboard().SetMidiListener (listener);
}

void GuiManager::ToggleMTK()
{
    ShowMTK (mMTK == nullptr || ! mMTK->IsOpen());
}
