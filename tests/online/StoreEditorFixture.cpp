/*
 * Runs the plugin with its editor on an X display against the local store. `SetUp` prepares the
 * package, settings and optional login file, then `MakeInstance` creates the processor, finds its
 * client and shows the editor. `DeleteInstance` undoes this and clears the pointers, so another
 * instance can follow. Clicks go through `input`, and their effects are awaited by running the
 * message loop.
 */
#include "StoreEditorFixture.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "editor/LoginWindow.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "online/KXInternet.h"
#include "online/SharedLoginFile.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

void StoreEditorFixture::SetUp()
{
    PrefsFixture::SetUp();
    // Skipping leaves the instance pointers null; `TearDown` still runs, and `DeleteInstance`
    // copes with that.
    if (! input.IsAvailable())
        GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
    ASSERT_TRUE (store.IsListening());
    ASSERT_TRUE (InstallBuiltPackage());
    // A static switch that outlives the fixture, hence the opposite call in `TearDown`.
    KXInternet::SuppressLoginWindowForTesting (false);
    WriteSettingsFile ({ "StoreServerAddress", store.BaseAddress(), "TestServerAddress", store.BaseAddress() + "/staging",
                         "ClientSecret", store.clientSecret, "AuthCode",
                         juce::Base64::toBase64 (store.clientId + ":" + store.clientSecret) });
    if (SignedInAtStart())
    {
        // Written before `MakeInstance`, so that the login is in place when the client is made.
        ASSERT_TRUE (SharedLoginFile::Write (MakerFolder().getChildFile ("Shared").getChildFile ("init.data"),
                                             store.email, store.password, KXPrefs::GetMachineKey()));
    }
    MakeInstance();
}

void StoreEditorFixture::TearDown()
{
    DeleteInstance();
    KXInternet::SuppressLoginWindowForTesting (true);
    PrefsFixture::TearDown();
}

void StoreEditorFixture::MakeInstance()
{
    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    ASSERT_NE (processor->GetCore(), nullptr);
    WaitForPresetScan();
    // Does not create a client, so the assertion proves that making the processor did.
    client = KXInternet::getWithoutCreating();
    ASSERT_NE (client, nullptr);
    editor.reset (processor->createEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (ShowOnDesktop (*editor));
    gui = processor->GetCore()->GetGuiManager();
    ASSERT_NE (gui, nullptr);
}

void StoreEditorFixture::DeleteInstance()
{
    if (auto* manager = SafeDialogManager::getWithoutCreating())
        manager->CloseAllModalDialogs();
    // JUCE requires an editor to be deleted before its processor.
    editor.reset();
    processor.reset();
    gui = nullptr;
    client = nullptr;
}

void StoreEditorFixture::ClickOn (juce::Component& c)
{
    // Screen coordinates, so the component must be showing and uncovered at its centre.
    const auto p = c.getScreenBounds().getCentre();
    input.Click (p.x, p.y);
}

bool StoreEditorFixture::ClickAndWait (juce::Component& c, const std::function<bool()>& done)
{
    ClickOn (c);
    return PumpMessagesUntil (done);
}

bool StoreEditorFixture::ShownInEditor (const juce::Component& c) const
{
    // Every component from `c` up to and including the editor must be visible. A chain that ends
    // elsewhere, as in a separate window, gives false.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
        else if (p == editor.get())
            return true;
    return false;
}

LoginWindow* StoreEditorFixture::Window() const
{
    // Null without a client, without a window, or when the window is of another type.
    return client != nullptr ? dynamic_cast<LoginWindow*> (client->loginWindow.get()) : nullptr;
}

juce::String StoreEditorFixture::WindowBoxTitle() const
{
    auto* window = Window();
    auto* frame = window != nullptr ? window->GetMessageBox().GetDialog() : nullptr;
    // A dialog can exist while hidden, so it counts only when shown. An empty result covers a
    // missing window, a missing dialog and a hidden one.
    return frame != nullptr && ShownInEditor (*frame) ? frame->GetTitle() : juce::String();
}
