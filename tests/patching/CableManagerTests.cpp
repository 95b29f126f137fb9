/*
 * Checks the cable manager, which is also the overlay on top of the container: its place among the
 * components, its preferences and saved settings, the making and deleting of cables, and the dots
 * that run along them. Connecting two jacks makes a cable, tells the module about it and links
 * both jacks to it; deleting undoes this in the opposite direction. Two timers drive the dots, one
 * spawning and one moving them, and the tests call timerCallback themselves rather than wait. An
 * instance without cables has no overlay, and its jacks must cope with that.
 */
#include "PatchingFixture.h"

#include "prefs/KXPrefs.h"

#include <cmath>

using ProductWithoutCables = InstanceFixture;

TEST_F (ProductWithoutCables, JacksAreMadeButNothingPatches)
{
    StartInstance (nullptr, 8);
    EXPECT_EQ (Container().GetCableOverlay(), nullptr);

    // Jacks are still made and registered; nothing patches them.
    ModuleJack record;
    const auto handle = Host().ModuleJack_CreateJackGUIObject (&record, JACK_SIGNAL);
    // Handle 0 means that no jack was made.
    ASSERT_NE (handle, 0);
    auto* jack = dynamic_cast<KXJack*> (Container().GetKXComponent (handle).get());
    ASSERT_NE (jack, nullptr);
    EXPECT_EQ (jack->GetCableMgr(), nullptr);
    // With no manager to look the id up in, the call must do no harm and the jack must still
    // report no cable.
    jack->SetCable (5, false);
    EXPECT_EQ (jack->GetCable(), nullptr);
    // Frees the jack while record, which it was made with, is still in scope.
    Host().ModuleComponent_FreeComponent (handle);
}

TEST_F (PatchingTest, OverlayCoversTheContainerOnTop)
{
    auto& overlay = Cables();
    EXPECT_EQ (overlay.getBounds(), Container().getLocalBounds());
    EXPECT_TRUE (overlay.isAlwaysOnTop());
    // Both start as true, so a false below can only come from the overlay.
    bool clicks = true, childClicks = true;
    overlay.getInterceptsMouseClicks (clicks, childClicks);
    // The overlay covers the jacks, so it has to let clicks through or they would never get the
    // mouse.
    EXPECT_FALSE (clicks);
    Container().setSize (900, 640);
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 900, 640));
    EXPECT_EQ (overlay.GetCableLayer().getBounds(), overlay.getLocalBounds());

    // A jack made after the overlay stays below it.
    auto* jack = MakeJack ("a", JACK_SIGNAL, 10, 10);
    ASSERT_NE (jack, nullptr);
    // A higher child index lies further to the front. Being always on top keeps the overlay there
    // when later children are added.
    EXPECT_GT (Container().getIndexOfChildComponent (&overlay), Container().getIndexOfChildComponent (jack));
}

TEST_F (PatchingTest, IntensitySetsDotsAndTimers)
{
    struct Case
    {
        double intensity;
        bool store;
        bool dotsOn;
        double stored;
        int spawnMs;
        float speed;
    };
    // The rows build on each other. 1.7 is cut to 1.0 and stored; 0.005 is too little for dots and
    // is not stored, so 1.0 stays; -0.2 is stored as 0.0. The last two switch the dots off and
    // leave the interval and speed of the second row untouched.
    const Case cases[] = {
        { 0.5, true, true, 0.5, 1290, 152.0f },
        { 1.7, true, true, 1.0, 489, 244.0f },
        { 0.005, false, false, 1.0, 489, 244.0f },
        { -0.2, true, false, 0.0, 489, 244.0f },
    };
    auto& manager = Cables();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.intensity);
        // With the spawn timer stopped, the check below sees whether this call starts it. The dot
        // timer is left running after the second row, so the third has to stop it.
        manager.stopTimer (CableMgr::SPAWN_TIMER);
        manager.UpdateAntensity (c.intensity, c.store);
        const auto& prefs = manager.Prefs();
        EXPECT_EQ (prefs.bSignalAnimationOn, c.dotsOn);
        EXPECT_EQ (prefs.Antensity, c.stored);
        EXPECT_EQ (prefs.SignalSpawnInterval, c.spawnMs);
        EXPECT_FLOAT_EQ (prefs.SignalDotSpeed, c.speed);
        EXPECT_EQ (manager.isTimerRunning (CableMgr::SPAWN_TIMER), c.dotsOn);
        EXPECT_EQ (manager.isTimerRunning (CableMgr::DOT_TIMER), c.dotsOn);
    }

    // A change while the dots run keeps timer 1 and takes effect at its next tick.
    manager.UpdateAntensity (0.5, false);
    // The running timer keeps the 1290 ms that belong to 0.5, and restartSpawnTimer records that a
    // new interval is waiting. The callback below then switches to the 489 ms of 1.0 and clears
    // the flag.
    manager.UpdateAntensity (1.0, false);
    EXPECT_TRUE (manager.isTimerRunning (CableMgr::SPAWN_TIMER));
    EXPECT_TRUE (manager.restartSpawnTimer);
    EXPECT_EQ (manager.getTimerInterval (CableMgr::SPAWN_TIMER), 1290);
    manager.timerCallback (CableMgr::SPAWN_TIMER);
    EXPECT_FALSE (manager.restartSpawnTimer);
    EXPECT_EQ (manager.getTimerInterval (CableMgr::SPAWN_TIMER), 489);
}

TEST_F (PatchingTest, PreferencesClampThickness)
{
    auto& prefs = Cables().Prefs();
    // Thickness is held between 0.1 and 1.0.
    for (const auto& [given, kept] : { std::pair { 3.0, 1.0 }, { 0.05, 0.1 }, { 0.5, 0.5 } })
    {
        prefs.CableThickness = given;
        Cables().OnPrefsChanged();
        // The kept value has passed through a float. 0.1 as a float is about 0.1000000015, too far
        // from the double 0.1 for this comparison, so the expected value takes the same way.
        EXPECT_DOUBLE_EQ (prefs.CableThickness, (double) (float) kept);
    }
    prefs.CableThickness = 1.0;
}

TEST_F (PatchingTest, NewCableColours)
{
    auto& manager = Cables();
    manager.randomColour = false;
    EXPECT_EQ (manager.CableColor(), juce::Colour (0xFFF0EB26));

    manager.randomColour = true;
    // Colours are drawn at random, so a single one would show little; many are tried.
    for (int i = 0; i < 500; ++i)
    {
        const auto c = manager.CableColor();
        const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        // Perceived brightness weighs green most and blue least. The weights add up to 1, so white
        // gives 1.
        const float perceived = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
        // A colour either looks bright enough, 0.7 or more, or has a plain brightness of 0.7. Blue
        // at that brightness is perceived as only about 0.18 and passes by the second rule.
        EXPECT_TRUE (perceived >= 0.7f - 1.0e-3f || std::abs (c.getBrightness() - 0.7f) < 0.01f) << c.toString();
        EXPECT_TRUE (c.isOpaque());
    }
}

TEST_F (PatchingTest, ConnectionsReachTheModuleByInterfaceVersion)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 20, 20);
    auto* in = MakeJack ("in", JACK_SIGNAL, 300, 20);
    struct Case
    {
        int version;
        std::vector<std::string> connect, disconnect;
    };
    // The wording changes between versions 1 and 2. In both, the module hears of the cable before
    // its first plug, and of its deletion only after both ends are out.
    const Case cases[] = {
        { 0, { "create 0", "plugged out", "plugged in" }, { "pulled out", "pulled in", "delete" } },
        { 1, { "create 0", "plugged out", "plugged in" }, { "pulled out", "pulled in", "delete" } },
        { 2, { "create 0", "connect out", "connect in" }, { "disconnect out", "disconnect in", "delete" } },
        { 3, { "create 0", "connect out", "connect in" }, { "disconnect out", "disconnect in", "delete" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        Core().mInterfaceVersion = c.version;
        module.log.clear();
        auto* cable = Cables().AddAndConnectCable (out->id, in->id, false);
        ASSERT_NE (cable, nullptr);
        EXPECT_EQ (module.log, c.connect);
        EXPECT_EQ (out->GetCable(), cable);
        // The module's own cable object hangs on moduleCable and has to carry the same id as the
        // manager's cable.
        EXPECT_EQ (static_cast<RecordingModule::Cable*> (cable->moduleCable)->id, cable->id);

        // The same id again tells the module nothing.
        module.log.clear();
        out->SetCable (cable->id, false);
        EXPECT_TRUE (module.log.empty());

        // Also frees both jacks, which the next version connects again.
        Cables().DeleteCable (cable->id, false);
        EXPECT_EQ (module.log, c.disconnect);
        EXPECT_EQ (out->cableId, 0);
        EXPECT_TRUE (Cables().GetCables().isEmpty());
    }
}

TEST_F (PatchingTest, UnknownIdsMakeNothing)
{
    auto* in = MakeJack ("in", JACK_SIGNAL, 300, 20);
    // One unknown id is enough to refuse, even though in exists. Nothing may stay in the list or
    // in the undo history.
    EXPECT_EQ (Cables().AddAndConnectCable (987654321, in->id, true), nullptr);
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    EXPECT_FALSE (Core().GetUndoManager().canUndo());
    Cables().DeleteCable (987654321, true);
    EXPECT_FALSE (Core().GetUndoManager().canUndo());
}

TEST_F (PatchingTest, SameKindJacksAreRefused)
{
    auto* a = MakeJack ("a", JACK_SIGNAL_PARTNER, 20, 20);
    auto* b = MakeJack ("b", JACK_SIGNAL_PARTNER, 300, 20);
    // A cable made this way has no jacks yet; setJacks plugs it in.
    auto* cable = Cables().AddCable (CABLE_SIGNAL);
    EXPECT_FALSE (cable->setJacks (a->id, b->id, false));
    // A refusal is complete: neither end is plugged and neither jack takes the cable's id.
    EXPECT_EQ (cable->jackId1, 0);
    EXPECT_EQ (cable->jackId2, 0);
    EXPECT_EQ (a->cableId, 0);
    EXPECT_EQ (b->cableId, 0);

    // Connecting them through the manager leaves no cable lying about.
    EXPECT_EQ (Cables().AddAndConnectCable (a->id, b->id, true), nullptr);
    // The one cable left is the loose one from AddCable above. The cable of the refused connection
    // is gone.
    EXPECT_EQ (Cables().GetCables().size(), 1);
    EXPECT_FALSE (Core().GetUndoManager().canUndo());
}

TEST_F (PatchingTest, DotsFollowTheHoveredJack)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 20, 100);
    auto* in = MakeJack ("in", JACK_SIGNAL, 320, 100);
    auto* other = MakeJack ("other", JACK_SIGNAL, 320, 300);
    auto* cable = Cables().AddAndConnectCable (out->id, in->id, false);
    ASSERT_NE (cable, nullptr);
    EXPECT_EQ (cable->dotDirection, 1.0f);
    auto& manager = Cables();
    manager.UpdateAntensity (1.0, false);

    // The hovered jack has no cable, so the spawn tick finds nothing to put a dot on.
    manager.SetHoverJack (other->id);
    manager.timerCallback (CableMgr::SPAWN_TIMER);
    EXPECT_TRUE (cable->dots.empty());

    manager.SetHoverJack (in->id);
    manager.timerCallback (CableMgr::SPAWN_TIMER);
    ASSERT_EQ (cable->dots.size(), 1u);
    // A dot starts at distance 0 and moves only on the dot timer's ticks.
    EXPECT_EQ (cable->dots[0].distance, 0.0f);

    // A dot moves by speed x period and goes once past the far end.
    const float step = manager.Prefs().SignalDotSpeed / 1000.0f * (float) CableMgr::DOT_PERIOD_MS;
    manager.timerCallback (CableMgr::DOT_TIMER);
    EXPECT_FLOAT_EQ (cable->dots[0].distance, step);
    // The limit of 100 ticks makes a dot that never reaches the end fail the check below instead
    // of hanging the test.
    for (int i = 0; i < 100 && ! cable->dots.empty(); ++i)
        manager.timerCallback (CableMgr::DOT_TIMER);
    EXPECT_TRUE (cable->dots.empty());

    // A level of exactly 0 spawns nothing; a negative level still does.
    auto* level = static_cast<RecordingModule::Cable*> (cable->moduleCable);
    // The level is set on the module's cable object, and the next spawn tick goes by it.
    level->level = 0.0;
    manager.timerCallback (CableMgr::SPAWN_TIMER);
    EXPECT_TRUE (cable->dots.empty());
    level->level = -0.3;
    manager.timerCallback (CableMgr::SPAWN_TIMER);
    EXPECT_EQ (cable->dots.size(), 1u);

    manager.Prefs().TransButCurJack = false;
    manager.timerCallback (CableMgr::SPAWN_TIMER);
    // The dot spawned just before is removed as well; with the preference off, the tick does more
    // than stop spawning.
    EXPECT_TRUE (cable->dots.empty());
    manager.Prefs().TransButCurJack = true;
}

TEST_F (PatchingTest, HostStateCarriesDisplaySettings)
{
    auto& manager = Cables();
    manager.transparencyLevel = 0.6f;
    manager.randomColour = false;
    manager.cableColour = juce::Colour (0xff1e90ff);
    manager.showCables = false;

    juce::ValueTree saved ("savedState");
    Core().SavePluginState (saved);
    const auto child = saved.getChildWithName ("cableMgr");
    ASSERT_TRUE (child.isValid());
    // The order in the saved tree is fixed: the cable settings stand before the current preset.
    EXPECT_LT (saved.indexOf (child), saved.indexOf (saved.getChildWithName ("curpreset")));
    // The colour is saved as hex digits, alpha first, without a prefix.
    EXPECT_EQ (child["CableColor"].toString(), "ff1e90ff");
    EXPECT_FLOAT_EQ ((float) (double) child["TransparencyLevel"], 0.6f);

    struct Case
    {
        juce::var transparency;
        juce::var colour;
        float expectedLevel;
        juce::uint32 expectedColour;
    };
    // Levels are held between 0 and 1. The last row leaves the colour out and must get the
    // default, not the ff112233 still set from the row before.
    const Case cases[] = {
        { 1.7, "ff112233", 1.0f, 0xff112233 },
        { -0.2, "ff112233", 0.0f, 0xff112233 },
        { 0.4, juce::var(), 0.4f, 0xFFF0EB26 },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree state ("savedState");
        juce::ValueTree settings ("cableMgr");
        settings.setProperty ("TransparencyLevel", c.transparency, nullptr);
        // A void colour stands for a state that lacks the property altogether, which differs from
        // an empty value.
        if (! c.colour.isVoid())
            settings.setProperty ("CableColor", c.colour, nullptr);
        // Both flags were set to false above, so the first load has to turn them on.
        settings.setProperty ("RandomCableColor", true, nullptr);
        settings.setProperty ("ShowCables", true, nullptr);
        state.appendChild (settings, nullptr);
        Core().LoadPluginState (state);
        EXPECT_FLOAT_EQ (manager.transparencyLevel, c.expectedLevel);
        EXPECT_EQ (manager.cableColour.getARGB(), c.expectedColour);
        EXPECT_TRUE (manager.randomColour);
        EXPECT_TRUE (manager.showCables);
    }

    // The round trip: what is saved comes back.
    manager.transparencyLevel = 0.25f;
    juce::ValueTree again ("savedState");
    Core().SavePluginState (again);
    // Moves the level away from the saved one, so that 0.25 can only come from the load.
    manager.transparencyLevel = 0.9f;
    Core().LoadPluginState (again);
    EXPECT_FLOAT_EQ (manager.transparencyLevel, 0.25f);
}

TEST_F (PatchingTest, ShowCablesChangesOnlyOnChange)
{
    auto& manager = Cables();
    ASSERT_TRUE (manager.showCables);
    manager.ShowCables (false);
    EXPECT_FALSE (manager.showCables);
    // Hiding the cables keeps the layer's cached image object in place.
    EXPECT_NE (manager.GetCableLayer().getCachedComponentImage(), nullptr);
    // Repeating the same value must leave the state as it is and not toggle it.
    manager.ShowCables (false);
    EXPECT_FALSE (manager.showCables);
    manager.ShowCables (true);
}
