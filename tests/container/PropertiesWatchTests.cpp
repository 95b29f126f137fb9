/*
 * Checks that properties written to the shared file by a second ModuleProperties object are picked
 * up by the container's watch timer and announced to the module as notification 49.
 */
#include "ContainerFixture.h"

#include "core/ModuleProperties.h"

TEST_F (ContainerTest, TheWatchTimerReloadsPropertiesAnotherInstanceWrote)
{
    auto& recording = UseRecordingModule();
    Container().mProperties.SetProperty ("voices", 8);

    // Another instance rewrites the shared file.
    ModuleProperties other (nullptr);
    other.LoadProperties();
    other.SetProperty ("voices", 16);
    const auto file = ModuleProperties::GetPropertiesFile();
    // Two quick writes may share one timestamp, so the file is dated ten seconds ahead to make the
    // change visible.
    ASSERT_TRUE (file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (10)));

    Container().timerCallback (ModuleProperties::WATCH_TIMER_ID);

    EXPECT_EQ ((int) Container().mProperties.GetProperty ("voices"), 16);
    EXPECT_TRUE (recording.calls.contains ("notify 49"));
}
