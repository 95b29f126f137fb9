/*
 * Steps a needle meter and a bar meter tick by tick and checks three things: the value shown after
 * a tick, the area marked for repainting and the pixels drawn. The meters' own timers are stopped,
 * so a value sent through the host takes effect when the test calls timerCallback. Tables of sent
 * and shown values describe the motion: the needle takes two ticks to reach a new value, while the
 * bar rises in one and falls in three.
 */
#include "DisplaysFixture.h"

#include "displays/KXAnalogVUMeter.h"
#include "displays/KXVUMeter.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
// Marks a tick without a new value. NaN could not do this job, because the tables send it as a
// real input and it never compares equal to itself.
constexpr double NOTHING_SENT = -12345.0;
const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

/** One tick of a table: the value sent before it (none for NOTHING_SENT) and the value shown after it. */
struct Tick
{
    double sent;
    float shown;
};

struct Ballistics
{
    const char* name;
    std::vector<Tick> ticks;
};
} // namespace

class MeterTest : public DisplaysTest
{
protected:
    template <typename Meter>
    Meter& Make (KXHandle handle, int width, int height)
    {
        auto* meter = Get<Meter> (Made (handle));
        EXPECT_NE (meter, nullptr);
        meter->setBounds (10, 10, width, height);
        // The tests tick the meter themselves.
        meter->stopTimer();
        return *meter;
    }

    KXAnalogVUMeter& MakeNeedle (int width = 100, int height = 50)
    {
        return Make<KXAnalogVUMeter> (
            host->ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (&NewRecord<ModuleAnalogVUMeter> ("needle")), width,
            height);
    }

    // At 100 pixels high, one row of the bar stands for 0.01 of the value.
    KXVUMeter& MakeBar (int width = 10, int height = 100)
    {
        return Make<KXVUMeter> (host->ModuleVUMeter_CreateVUMeterGUIObject (&NewRecord<ModuleVUMeter> ("bar")), width,
                                height);
    }

    /** A needle skin: black face, white needle 2 pixels thick, 45 degrees either side of straight up. */
    static juce::ValueTree NeedleSkin()
    {
        AddImage ("8101", 100, 50, [] (juce::Graphics& g) { g.fillAll (juce::Colours::black); });
        auto skin = Skin ("81", { { "base", "8101" } });
        SetItemProperty (skin, "needle", "needle", "startDegrees", -45);
        SetItemProperty (skin, "needle", "needle", "endDegrees", 45);
        SetItemProperty (skin, "needle", "needle", "color", "ffffffff");
        SetItemProperty (skin, "needle", "needle", "borderSize", 2);
        return skin;
    }

    /** A bar skin: a blue groove and a red lit bar, reversed or not. */
    static juce::ValueTree BarSkin (bool reversed)
    {
        AddImage ("8201", 10, 100, [] (juce::Graphics& g) { g.fillAll (juce::Colours::blue); });
        AddImage ("8202", 10, 100, [] (juce::Graphics& g) { g.fillAll (juce::Colours::red); });
        // The two directions have separate ids, and a test must pass GiveSkin the id that matches.
        auto skin = Skin (reversed ? "83" : "82", { { "base", "8201" }, { "signal", "8202" } });
        SetItemProperty (skin, "properties", "properties", "signalReversed", reversed);
        return skin;
    }

    template <typename Meter>
    void RunBallistics (Meter& meter, const Ballistics& table)
    {
        SCOPED_TRACE (table.name);
        for (size_t i = 0; i < table.ticks.size(); ++i)
        {
            SCOPED_TRACE ("tick " + std::to_string (i + 1));
            // NaN differs from the marker as well, so it is sent like any other value.
            if (table.ticks[i].sent != NOTHING_SENT)
                host->ModuleComponent_UpdateGUIValue (meter.id, table.ticks[i].sent, false);
            meter.timerCallback();
            EXPECT_NEAR (meter.GetDisplayedValue(), table.ticks[i].shown, 1e-5f);
        }
    }
};

TEST_F (MeterTest, NeedleEasesEachNewValueInOverTwoTicks)
{
    // A ramp covers half of the way per tick: 0 to 1 shows 0.5, then 1.0. Sent again mid-ramp, 1.0
    // must still finish; a restart from 0.5 would show 0.75. A new target of 0.0 at 0.5 does start
    // a new ramp, through 0.25.
    const Ballistics tables[] = {
        { "a new value shows halfway, then whole", { { 1.0, 0.5f }, { NOTHING_SENT, 1.0f }, { NOTHING_SENT, 1.0f } } },
        { "the same value again does not restart", { { 1.0, 0.5f }, { 1.0, 1.0f } } },
        { "a new value mid-ramp ramps from where it stands", { { 1.0, 0.5f }, { 0.0, 0.25f }, { NOTHING_SENT, 0.0f } } },
        { "NaN and infinities are dropped", { { NOT_A_NUMBER, 0.0f }, { HUGE_VAL, 0.0f }, { -HUGE_VAL, 0.0f } } },
        { "nothing clamps a swing past the end", { { 2.0, 1.0f }, { NOTHING_SENT, 2.0f } } },
    };
    // A new needle for each table, so that every ramp starts from 0.
    for (const auto& table : tables)
        RunBallistics (MakeNeedle(), table);
}

TEST_F (MeterTest, BarRisesAtTheNextTickAndFallsOverThree)
{
    // A fall from 0.8 to 0.2 loses 0.6 / 3 = 0.2 per tick. Rise or fall is decided against the
    // value drawn last: at 0.6, a new 0.7 jumps up although it is below the earlier 0.8, and 0.5
    // starts a new fall of 0.1 / 3 per tick although it is above the old target of 0.2.
    const Ballistics tables[] = {
        { "a rise shows whole at the next tick", { { 0.2, 0.2f }, { 0.8, 0.8f }, { NOTHING_SENT, 0.8f } } },
        { "a fall glides over three ticks",
          { { 0.8, 0.8f }, { 0.2, 0.6f }, { NOTHING_SENT, 0.4f }, { NOTHING_SENT, 0.2f }, { NOTHING_SENT, 0.2f } } },
        { "a rise above the last drawn value ends a fall at once", { { 0.8, 0.8f }, { 0.2, 0.6f }, { 0.7, 0.7f } } },
        { "a lower value mid-fall restarts the fall from where it stands",
          { { 0.8, 0.8f }, { 0.2, 0.6f }, { 0.5, 0.6f - 0.1f / 3.0f }, { NOTHING_SENT, 0.6f - 0.2f / 3.0f },
            { NOTHING_SENT, 0.5f } } },
        { "NaN and infinities are dropped", { { 0.5, 0.5f }, { NOT_A_NUMBER, 0.5f }, { HUGE_VAL, 0.5f } } },
    };
    for (const auto& table : tables)
        RunBallistics (MakeBar(), table);
}

TEST_F (MeterTest, ValuesWithoutUpdateWidgetChangeNothing)
{
    auto& needle = MakeNeedle();
    auto& bar = MakeBar();
    needle.SetComponentValue (1.0, false, true, true);
    bar.SetComponentValue (1.0, false, true, true);
    // Without these ticks a wrongly accepted value would go unnoticed, since it shows at a tick
    // and not when it is set.
    needle.timerCallback();
    bar.timerCallback();
    EXPECT_EQ (needle.GetDisplayedValue(), 0.0f);
    EXPECT_EQ (bar.GetDisplayedValue(), 0.0f);
}

TEST_F (MeterTest, NeedleRepaintsOnlyTheStripItSweeps)
{
    // 100 x 50: the pivot lies at (50, 60) and the needle is 50 long. At rest the tip is at (14, 24), halfway it
    // points straight up to (50, 10), at 1 it reaches (85, 24).
    auto& needle = MakeNeedle (100, 50);
    ASSERT_TRUE (GiveSkin (needle, "81", NeedleSkin()));
    // At 45 degrees the tip lies 50 x 0.707 = 35.36 from the pivot on both axes: 50 - 35.36 =
    // 14.64 and 60 - 35.36 = 24.64, with the fractions dropped.
    ASSERT_EQ (needle.GetNeedleTip(), juce::Point<float> (14.0f, 24.0f));

    auto& recorder = RepaintRecorder::RecordRepaints (needle);
    host->ModuleComponent_UpdateGUIValue (needle.id, 1.0, false);

    // The upright needle's box has no width, yet the strip still covers it, or its top would never be drawn.
    needle.timerCallback();
    EXPECT_EQ (needle.GetNeedleTip(), juce::Point<float> (50.0f, 10.0f));
    // The strip spans the old and new needle plus 2 pixels: x from 14 - 2 = 12 to 50 + 2 = 52, y
    // from 10 - 2 = 8 down to the meter's lower edge at 50, as the pivot lies below it.
    EXPECT_EQ (recorder.areas, (std::vector<juce::Rectangle<int>> { { 12, 8, 40, 42 } }));

    recorder.areas.clear();
    needle.timerCallback();
    EXPECT_EQ (needle.GetNeedleTip(), juce::Point<float> (85.0f, 24.0f));
    EXPECT_EQ (recorder.areas, (std::vector<juce::Rectangle<int>> { { 48, 8, 39, 42 } }));

    recorder.areas.clear();
    needle.timerCallback();
    EXPECT_TRUE (recorder.areas.empty()) << "an unchanged needle repaints nothing";

    // Hidden, the ramp goes on without repaints; shown again, the next tick places the needle.
    needle.setVisible (false);
    host->ModuleComponent_UpdateGUIValue (needle.id, 0.5, false);
    needle.timerCallback();
    needle.timerCallback();
    EXPECT_EQ (needle.GetDisplayedValue(), 0.5f);
    EXPECT_TRUE (recorder.areas.empty());
    needle.setVisible (true);
    // Showing a component repaints it, so that area is dropped before the tick under test.
    recorder.areas.clear();
    needle.timerCallback();
    EXPECT_EQ (needle.GetNeedleTip(), juce::Point<float> (50.0f, 10.0f));
    // The strip reaches from x = 48 to 87, so it still covers the tip at (85, 24), where the
    // needle was last drawn before it was hidden.
    EXPECT_EQ (recorder.areas, (std::vector<juce::Rectangle<int>> { { 48, 8, 39, 42 } }));
}

TEST_F (MeterTest, NeedleBeforeAnySkinPointsStraightUpAndDrawsNothing)
{
    auto& needle = MakeNeedle (100, 50);
    // With two different angles 0.7 would tilt the needle, so an upright tip shows that both are
    // equal.
    host->ModuleComponent_UpdateGUIValue (needle.id, 0.7, false);
    needle.timerCallback();
    needle.timerCallback();
    EXPECT_EQ (needle.GetNeedleTip(), juce::Point<float> (50.0f, 10.0f)) << "both angles as for a skin without them";
    EXPECT_EQ (PixelAt (needle, { 50, 20 }).getAlpha(), 0) << "no face and a transparent needle";
}

TEST_F (MeterTest, NeedleDrawsFromThePivotInTheSkinsColour)
{
    auto& needle = MakeNeedle (100, 50);
    ASSERT_TRUE (GiveSkin (needle, "81", NeedleSkin()));
    host->ModuleComponent_UpdateGUIValue (needle.id, 0.5, false);
    needle.timerCallback();
    needle.timerCallback();

    EXPECT_EQ (PixelAt (needle, { 50, 20 }), juce::Colours::white) << "the upright needle";
    // The border takes rows 48 and 49 of the 50, so the face shows here.
    EXPECT_EQ (PixelAt (needle, { 50, 48 }), juce::Colours::black) << "inside the 2-pixel border the needle is clipped";
    EXPECT_EQ (PixelAt (needle, { 70, 20 }), juce::Colours::black);

    // Resizing places the needle at once, though the value did not change.
    needle.setSize (200, 100);
    // Doubling both sides puts the pivot at (100, 120) and makes the needle 100 long, so the tip
    // is at y = 120 - 100 = 20.
    EXPECT_EQ (needle.GetNeedleTip(), juce::Point<float> (100.0f, 20.0f));
}

TEST_F (MeterTest, BarRepaintsOnlyTheRowsBetweenTheOldAndNewEnd)
{
    for (const bool reversed : { false, true })
    {
        SCOPED_TRACE (reversed ? "reversed" : "from the bottom");
        auto& bar = MakeBar (10, 100);
        ASSERT_TRUE (GiveSkin (bar, reversed ? "83" : "82", BarSkin (reversed)));
        auto& recorder = RepaintRecorder::RecordRepaints (bar);

        host->ModuleComponent_UpdateGUIValue (bar.id, 0.25, false);
        bar.timerCallback();
        // 0.25 of 100 rows lights 25: rows 75 to 99 from the bottom, or 0 to 24 when reversed. The
        // area is one row larger at the moving end, hence 26.
        EXPECT_EQ (recorder.areas, (std::vector<juce::Rectangle<int>> { reversed ? juce::Rectangle<int> (0, 0, 10, 26)
                                                                                 : juce::Rectangle<int> (0, 74, 10, 26) }));

        recorder.areas.clear();
        // 25.1 rows still draw as 25, so the end of the bar does not move.
        host->ModuleComponent_UpdateGUIValue (bar.id, 0.251, false);
        bar.timerCallback();
        EXPECT_TRUE (recorder.areas.empty()) << "less than a pixel of bar repaints nothing";

        const int lit = reversed ? 24 : 75, dark = reversed ? 25 : 74;
        EXPECT_EQ (PixelAt (bar, { 5, lit }), juce::Colours::red);
        EXPECT_EQ (PixelAt (bar, { 5, dark }), juce::Colours::blue);
    }
}

TEST_F (MeterTest, BarShowsOnlyTheGrooveAtZeroAndTheWholeBarAtOne)
{
    auto& bar = MakeBar (10, 100);
    ASSERT_TRUE (GiveSkin (bar, "82", BarSkin (false)));
    // Values beyond both ends are used, so drawing must also limit them to an empty and a full
    // bar.
    for (const auto& [value, top, bottom] : { std::tuple { -0.5, juce::Colours::blue, juce::Colours::blue },
                                              std::tuple { 1.5, juce::Colours::red, juce::Colours::red } })
    {
        SCOPED_TRACE (value);
        // The pixels are read without a tick in between, so a forced value has to skip the rise
        // and fall.
        bar.ForceComponentValue (value);
        EXPECT_EQ (PixelAt (bar, { 5, 0 }), top);
        EXPECT_EQ (PixelAt (bar, { 5, 99 }), bottom);
    }
}
