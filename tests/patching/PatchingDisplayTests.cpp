#include "DeliveredInput.h"

#include "core/interface/KXHost.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "gui/KXContainer.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"
#include "prefs/KXPrefs.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** The real editor of the product with cables, on the project's module, on the display named by DISPLAY, driven by
    real X input. Skipped without a display or the X test extension. */
class PatchingDisplay : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";

        const auto package = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
        ASSERT_TRUE (package.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (package));

        KxpluginAudioProcessor::Configuration().hasCables = true;
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr);
        editor.reset (processor->createEditor());
        ASSERT_TRUE (ShowOnDesktop (*editor));
        mouse = std::make_unique<DeliveredInput> (input, *editor);

        manager = CableMgr::Of (processor->GetCore());
        ASSERT_NE (manager, nullptr);
        auto& container = *processor->GetCore()->GetContainer();
        out = dynamic_cast<KXJack*> (container.GetKXComponentByName ("patch_out_1").get());
        in = dynamic_cast<KXJack*> (container.GetKXComponentByName ("patch_in_1").get());
        ASSERT_NE (out, nullptr);
        ASSERT_NE (in, nullptr);
    }

    void TearDown() override
    {
        mouse.reset();
        editor.reset();
        processor.reset();
        KxpluginAudioProcessor::Configuration() = {};
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    XTestInput input;
    /** Mouse steps that wait until the editor has them. */
    std::unique_ptr<DeliveredInput> mouse;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    CableMgr* manager = nullptr;
    KXJack* out = nullptr;
    KXJack* in = nullptr;
};

TEST_F (PatchingDisplay, DragConnectsJacksOfTheModule)
{
    ASSERT_TRUE (mouse->Drag (out->getScreenBounds().getCentre(), in->getScreenBounds().getCentre()));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return in->GetCable() != nullptr; }));
    auto* cable = in->GetCable();
    EXPECT_EQ (out->GetCable(), cable);
    EXPECT_EQ (manager->GetCables().size(), 1);
    // The module made the cable's object and heard of both ends.
    EXPECT_NE (cable->moduleCable, nullptr);
    EXPECT_EQ (cable->type, CABLE_SIGNAL);

    auto& undo = processor->GetCore()->GetUndoManager();
    EXPECT_EQ (undo.getUndoDescription(), "Connect Cable");
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (manager->GetCables().isEmpty());
    EXPECT_EQ (in->cableId, 0);
    ASSERT_TRUE (undo.redo());
    ASSERT_EQ (manager->GetCables().size(), 1);
    EXPECT_NE (in->GetCable(), nullptr);

    // Dragging the input's end off into the panel's empty space unplugs the cable.
    const auto empty = processor->GetCore()->GetContainer()->getScreenBounds().getTopLeft() + juce::Point<int> (650, 100);
    ASSERT_TRUE (mouse->Drag (in->getScreenBounds().getCentre(), empty));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return manager->GetCables().isEmpty(); }));
    EXPECT_EQ (out->cableId, 0);
}

TEST_F (PatchingDisplay, IdleCableLayerPaintsNothing)
{
    ASSERT_NE (manager->AddAndConnectCable (out->id, in->id, false), nullptr);
    auto* cable = manager->GetCables()[0];
    ASSERT_TRUE (PumpMessagesUntil ([&] { return cable->shownControl == cable->targetControl; }));
    // Away from the jacks: no hovered jack, so no dots.
    const auto away = processor->GetCore()->GetContainer()->getScreenBounds().getTopLeft() + juce::Point<int> (650, 100);
    ASSERT_TRUE (mouse->MoveTo (away));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return cable->dots.empty(); }));
    // What the move and the new cable asked to be drawn is drawn before the count starts. The window draws on its own
    // timer (and not while its last picture is still on its way to the X server), which shows no event to wait for:
    // this fixed wait is the quiet time that the check below starts from.
    PumpMessagesFor (300);

    // The panel's own animations go on below; the cached cable layer is not drawn again for them. (The signal
    // layer above it is not cached and draws no dots meanwhile.)
    const int cablePaints = manager->GetCableLayer().numPaints;
    EXPECT_GT (cablePaints, 0);
    // A check that nothing is drawn: the fixed wait is the time given to the animations to draw it wrongly.
    PumpMessagesFor (1000);
    EXPECT_EQ (manager->GetCableLayer().numPaints, cablePaints);
    EXPECT_TRUE (cable->dots.empty());
}

TEST_F (PatchingDisplay, HostStateKeepsCableDisplaySettings)
{
    manager->transparencyLevel = 0.55f;
    manager->randomColour = false;
    manager->cableColour = juce::Colour (0xff0772ba);
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    manager->transparencyLevel = 0.9f;
    manager->randomColour = true;
    manager->cableColour = juce::Colours::white;
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_FLOAT_EQ (manager->transparencyLevel, 0.55f);
    EXPECT_FALSE (manager->randomColour);
    EXPECT_EQ (manager->cableColour, juce::Colour (0xff0772ba));
}

// With "CablesMoveAway" on, the real mouse coming near a cable pushes it aside by the cable's slope: a shallow cable
// lifts 100 pixels above its first end, a slanted one mirrors its sag above itself, a steep one moves 100 pixels to
// the side away from the mouse. Leaving it lets it fall back to rest.
TEST_F (PatchingDisplay, CablesMoveAsideFromTheMouseByTheirSlope)
{
    auto& prefs = manager->Prefs();
    prefs.CablesMoveAway = true;
    prefs.AnimateCables = true;
    auto* host = processor->GetCore()->GetHost();
    auto& container = *processor->GetCore()->GetContainer();
    ASSERT_NE (manager->AddAndConnectCable (out->id, in->id, false), nullptr);
    auto* cable = manager->GetCables()[0];
    const juce::Point<int> outAt (40, 60);
    host->ModuleComponent_SetPosition (out->id, outAt.x, outAt.y);

    enum class Push
    {
        lift,
        mirror,
        side
    };
    struct Case
    {
        const char* name;
        juce::Point<int> inOffset; // from the output jack
        Push push;
    };
    const Case cases[] = {
        { "shallow", { 300, 20 }, Push::lift },
        { "slanted", { 200, 200 }, Push::mirror },
        { "steep", { 4, 260 }, Push::side },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto inAt = outAt + c.inOffset;
        ASSERT_TRUE (container.getLocalBounds().contains (inAt + juce::Point<int> (in->getWidth(), in->getHeight())));
        host->ModuleComponent_SetPosition (in->id, inAt.x, inAt.y);
        cable->Update (true, false);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return cable->shownControl == cable->targetControl && ! cable->movedAside; }));

        // Onto the middle of the cable (for the steep one a little left of it, so it goes right).
        const auto middle = cable->restCurve.getPointAlongPath (cable->restCurve.getLength() * 0.5f);
        const auto mouse = middle.roundToInt() - juce::Point<int> (c.push == Push::side ? 6 : 0, 0);
        const auto screen = manager->localPointToGlobal (mouse);
        input.MoveTo (screen.x - 3, screen.y);
        input.MoveTo (screen.x, screen.y);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return cable->movedAside; }));

        const auto e1 = cable->endPoint1, e2 = cable->endPoint2, q = cable->nearestRestPoint;
        EXPECT_LT (q.getDistanceFrom (middle), 8.0f);
        switch (c.push)
        {
            case Push::lift:
                EXPECT_EQ (cable->targetControl, juce::Point<float> (q.x, e1.y - 100.0f));
                break;
            case Push::mirror:
                EXPECT_EQ (cable->targetControl, juce::Point<float> (q.x, e1.y - cable->restControl.y + e2.y));
                break;
            case Push::side:
                EXPECT_TRUE (cable->pushedRight) << "away from the mouse on its left";
                EXPECT_EQ (cable->targetControl, juce::Point<float> (e1.x + 100.0f, q.y));
                break;
        }
        // It waits ten ticks, then eases over.
        EXPECT_TRUE (PumpMessagesUntil ([&] { return cable->shownControl.getDistanceFrom (cable->targetControl) < 3.0f; }));

        // Far from it: back to rest.
        const auto away = manager->localPointToGlobal (juce::Point<int> (10, 10));
        input.MoveTo (away.x + 5, away.y);
        input.MoveTo (away.x, away.y);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return ! cable->movedAside; }));
        EXPECT_EQ (cable->targetControl, cable->restControl);
        EXPECT_TRUE (PumpMessagesUntil ([&] { return cable->shownControl == cable->restControl; }));
    }
}
