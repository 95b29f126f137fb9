/*
 * Checks how a panel gets its size: the fit to a screen as pure arithmetic, then size requests on
 * a live container. A request should set the bounds, derive the editor's limits from them and
 * announce itself with one action message that depends on its kind. Those messages arrive through
 * the message loop, so the tests pump it before they look. With sizing disabled, a request must
 * leave no trace.
 */
#include "ContainerFixture.h"

#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "core/interface/KXHost.h"

namespace
{
/** Collects the container's action messages. */
struct MessageCollector : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    // Keeps duplicates, so comparing with a one-element array also shows that no second message
    // had arrived by then.
    juce::StringArray messages;
};
} // namespace

TEST (PanelFit, FitsOnlyWhatTheScreenCannotHoldAndKeepsTheEditorsAspect)
{
    struct Case
    {
        int width, height, screenWidth, screenHeight;
        // An open tab panel adds 390 to the width in the aspect, and a toolbar adds 37 to the
        // height; 800 x 901 without either keeps the plain 800 / 901.
        bool tabPanelOpen, hasToolbar;
        // Results are cut, not rounded. Width 1440 - 15 = 1425 gives 1425 x 1037 / 2000 = 738.9,
        // so 738; height 870 - 30 = 840 gives 840 x 1390 / 1237 = 943.9, so 943.
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        // Fits: the height test allows 30 pixels more than the screen.
        { 1200, 800, 1440, 870, false, true, { 0, 0, 1200, 800 } },
        { 800, 900, 1440, 870, false, true, { 0, 0, 800, 900 } },
        { 1440, 500, 1440, 870, false, true, { 0, 0, 1440, 500 } },
        // Too wide: full available width, height from the aspect 2000 / 1037.
        { 2000, 1000, 1440, 870, false, true, { 0, 0, 1425, 738 } },
        // Too tall: full available height, width from the aspect 1000 / 1237, or 1390 / 1237 with the tab panel.
        { 1000, 1200, 1440, 870, false, true, { 0, 0, 679, 840 } },
        { 1000, 1200, 1440, 870, true, true, { 0, 0, 943, 840 } },
        { 800, 901, 1440, 870, false, false, { 0, 0, 745, 840 } },
        // No display: nothing to fit to.
        { 2000, 1500, 0, 0, false, true, { 0, 0, 2000, 1500 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " on " + juce::String (c.screenWidth)
                      + " x " + juce::String (c.screenHeight));
        EXPECT_EQ (KXContainer::FitPanelToScreen (c.width, c.height, c.screenWidth, c.screenHeight, c.tabPanelOpen,
                                                  c.hasToolbar),
                   c.expected);
    }
}

TEST_F (ContainerTest, ModuleSizeSetsThePanelAndTheEditorLimits)
{
    MessageCollector collector;
    Container().addActionListener (&collector);
    ASSERT_TRUE (Core().CreateHost (8));
    // Leaves out whatever creating the host logged, since the log is compared as a whole below.
    log.Clear();

    Core().GetHost()->KXModule_SetSize (600, 400);

    EXPECT_EQ (log.Lines(), juce::StringArray ("Setting plugin content size to 600 x 400"));
    EXPECT_EQ (Container().getWidth(), 600);
    EXPECT_EQ (Container().getHeight(), 400);
    EXPECT_EQ (Container().GetPanelSize(), juce::Rectangle<int> (0, 0, 600, 400));
    // The limits are 45% and 170% of the panel: 600 x 0.45 = 270 and 600 x 1.7 = 1020.
    EXPECT_EQ (Container().GetMinimumSize(), juce::Rectangle<int> (0, 0, 270, 180));
    EXPECT_EQ (Container().GetMaximumSize(), juce::Rectangle<int> (0, 0, 1020, 680));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! collector.messages.isEmpty(); }));
    EXPECT_EQ (collector.messages, juce::StringArray (PLUGIN_INITIAL_RESIZE));

    Container().removeActionListener (&collector);
}

TEST_F (ContainerTest, LayoutChangeTakesTheSizeAsItIsAndAnnouncesIt)
{
    MessageCollector collector;
    Container().addActionListener (&collector);

    Container().SetInitialSize (5000, 4001, true);

    EXPECT_EQ (Container().getWidth(), 5000);
    EXPECT_EQ (Container().getHeight(), 4001);
    // The odd height shows that fractions are dropped: 4001 x 0.45 = 1800.45 gives 1800, and 4001
    // x 1.7 = 6801.7 gives 6801.
    EXPECT_EQ (Container().GetMinimumSize(), juce::Rectangle<int> (0, 0, 2250, 1800));
    EXPECT_EQ (Container().GetMaximumSize(), juce::Rectangle<int> (0, 0, 8500, 6801));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! collector.messages.isEmpty(); }));
    EXPECT_EQ (collector.messages, juce::StringArray (CHANGING_LAYOUT));

    // The collector is a local, so it must be unregistered before it goes out of scope.
    Container().removeActionListener (&collector);
}

TEST_F (ContainerTest, WhileSizingIsDisabledASizeRequestChangesNothing)
{
    const auto bounds = Container().getBounds();
    const auto minimum = Container().GetMinimumSize();
    const auto maximum = Container().GetMaximumSize();

    Container().SetSizingEnabled (false);
    // Both values of the last argument are tried, as a plain request and a layout change announce
    // themselves differently.
    Container().SetInitialSize (900, 600, false);
    Container().SetInitialSize (900, 600, true);
    Container().SetSizingEnabled (true);

    EXPECT_EQ (Container().getBounds(), bounds);
    EXPECT_EQ (Container().GetMinimumSize(), minimum);
    EXPECT_EQ (Container().GetMaximumSize(), maximum);
    // Read after sizing is enabled again, so this also shows that the refused 900 x 600 was not
    // held back and applied later.
    EXPECT_EQ (Container().GetPanelSize(), juce::Rectangle<int> (0, 0, 800, 500));
    EXPECT_TRUE (log.Lines().isEmpty());
}
