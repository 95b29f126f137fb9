/*
 * Builds the surroundings a test needs: a home of its own, the product's files in it, and a
 * message loop driven by hand. SetUp points HOME at a new folder and TearDown deletes it and puts
 * the old value back. The waiting functions step the loop on the calling thread, so timers and
 * posted calls run only while a test pumps.
 */
#include "TempHome.h"

#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace juce
{
// The Linux message loop's single step; JUCE defines it without declaring it in a header.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

void TempHome::SetUp()
{
    savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // mkdtemp picks and creates the folder in one step, so test processes running in parallel never share one.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("plinkett-home-XXXXXX").getFullPathName().toStdString();
    // mkdtemp writes the chosen name over the X characters in `pattern`, which then holds the real
    // path.
    ASSERT_NE (mkdtemp (pattern.data()), nullptr);
    home = juce::File (pattern);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // When set, this variable takes the place of ~/.config and would lead out of the temporary
    // home.
    unsetenv ("XDG_CONFIG_HOME");
}

void TempHome::TearDown()
{
    home.deleteRecursively();
    if (savedHome.isNotEmpty())
        setenv ("HOME", savedHome.toRawUTF8(), 1);
}

juce::File TempHome::MakerFolder() const
{
    return home.getChildFile (".config").getChildFile ("BriselAudio");
}

juce::File TempHome::ProductFolder() const
{
    return MakerFolder().getChildFile ("Plinkett 72Q");
}

void ReleaseStoreClientAndPrefs()
{
    if (KXInternet::getWithoutCreating() != nullptr)
    {
        KXInternet::AddInstance();
        KXInternet::ReleaseInstance();
    }
    // One release may not be enough: each user still counted needs its own, so this repeats until
    // the object is gone.
    while (KXPrefs::getWithoutCreating() != nullptr)
        KXPrefs::ReleaseInstance();
}

bool PumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        // Asked once more at the deadline, so the caller gets the latest answer.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return done();

        // With true the step returns at once when nothing waits; the short sleep then keeps the
        // wait from using a whole core.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

void PumpMessagesFor (int ms)
{
    // The condition never holds, so the loop runs for the full time.
    PumpMessagesUntil ([] { return false; }, ms);
}

bool PumpPendingMessages (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The deadline is looked at only after a delivered message: an empty queue gives true even
    // with a timeout of 0, while messages that keep posting new ones end in false.
    while (juce::dispatchNextMessageOnSystemQueue (true))
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
    return true;
}

void PaintNow (juce::Component& component)
{
    if (auto* peer = component.getPeer())
        peer->performAnyPendingRepaintsNow();
}

bool ShowOnDesktop (juce::Component& editor, juce::Point<int> topLeft)
{
    editor.setTopLeftPosition (topLeft);
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.toFront (true);
    if (! PumpMessagesUntil ([&] { return editor.isShowing(); }))
        return false;
    PumpPendingMessages();
    PaintNow (editor);
    return true;
}

bool TempHome::InstallBuiltPackage() const
{
    const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    // The folder must exist before the copy, and a failure to create it skips the copy.
    return target.getParentDirectory().createDirectory().wasOk()
           && juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target);
}

bool TempHome::InstallFactoryPresets() const
{
    const juce::File built (PLINKETT_FACTORY_PRESET_PATH);
    return built.isDirectory() && built.copyDirectoryTo (ProductFolder().getChildFile ("Factory Presets"));
}

void WaitForPresetScan()
{
    // No preset database counts as finished. A scan that outlasts the deadline fails the test but
    // does not end it.
    EXPECT_TRUE (PumpMessagesUntil ([] { return PresetManager::presetDB == nullptr || ! PresetManager::presetDB->IsScanning(); }));
}
