/*
 * Drives an LED with values and blink commands, mainly through the host interface by its id, and
 * reads back its stored value or the pixel at its centre. Skins and PNG art of one plain colour
 * let that single pixel tell which image was painted. The blink tests have to run the message
 * loop, because the timer callbacks that change the value arrive there.
 */
#include "DisplaysFixture.h"

#include "displays/KXLED.h"

#include <cmath>
#include <limits>

class LEDTest : public DisplaysTest
{
protected:
    KXLED& MakeLED (int size = 20)
    {
        auto* led = Get<KXLED> (Made (host->ModuleLED_CreateLEDGUIObject (&NewRecord<ModuleLED> ("lamp"))));
        EXPECT_NE (led, nullptr);
        led->setBounds (10, 10, size, size);
        return *led;
    }

    /** A skin of plain colours: "led" white, "ledOff" black and the given level images. */
    static juce::ValueTree LevelSkin (const juce::String& id, const std::vector<juce::Colour>& levels)
    {
        const auto image = [] (const juce::String& imageId, juce::Colour colour) {
            AddImage (imageId, 20, 20, [colour] (juce::Graphics& g) { g.fillAll (colour); });
            return imageId;
        };
        // Image ids are the skin id plus two digits: "A1" gives A101 for lit, A102 for off and
        // A110 to A112 for three levels. Starting the levels at 10 keeps them clear of the first
        // two.
        std::vector<std::pair<juce::String, juce::String>> sections { { "led", image (id + "01", juce::Colours::white) },
                                                                      { "ledOff", image (id + "02", juce::Colours::black) } };
        for (size_t i = 0; i < levels.size(); ++i)
            sections.push_back ({ "led_" + juce::String ((int) i + 1), image (id + juce::String ((int) i + 10), levels[i]) });
        return Skin (id, sections);
    }

    static juce::Colour Centre (KXLED& led) { return PixelAt (led, { led.getWidth() / 2, led.getHeight() / 2 }); }

    static std::string PngOf (juce::Colour colour, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics (image).fillAll (colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        // The length goes along because PNG data contains zero bytes, where a plain C string would
        // end.
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }
};

TEST_F (LEDTest, DrawnLampLightsFromPointFour)
{
    // The gradients were built for the new, 0 x 0 LED: the lamp fills with their outer colours.
    auto& led = MakeLED();
    EXPECT_TRUE (led.HasDrawnLook());
    for (const auto& [value, lit] : { std::pair { 0.0, false }, std::pair { 0.39, false }, std::pair { 0.4, true },
                                      std::pair { 1.0, true } })
    {
        SCOPED_TRACE (value);
        host->ModuleComponent_UpdateGUIValue (led.id, value, false);
        const auto centre = Centre (led);
        if (lit)
        {
            // Both 0.4 and 1.0 expect the same red, 0.44 x 255 = 112.2: once lit, the drawn lamp
            // does not brighten with the value.
            EXPECT_EQ (centre.getGreen(), 0);
            EXPECT_NEAR (centre.getRed(), 112, 2) << "red at brightness 0.44";
        }
        else
        {
            EXPECT_EQ (centre, juce::Colours::black);
        }
    }
}

TEST_F (LEDTest, ValuesAreLimitedAndTheLastLitOneIsKept)
{
    auto& led = MakeLED();
    // The rows share one LED, so their order matters. 1.5 is cut to 1.0 and kept, -2.0 and NaN
    // darken the LED without touching that, and 0.25 then replaces it: the kept value is the
    // latest lit one, not the highest.
    const struct
    {
        double sent, value, lastLit;
    } cases[] = { { 0.5, 0.5, 0.5 }, { 0.0, 0.0, 0.5 }, { 1.5, 1.0, 1.0 }, { -2.0, 0.0, 1.0 },
                  { std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0 }, { 0.25, 0.25, 0.25 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sent);
        host->ModuleComponent_UpdateGUIValue (led.id, c.sent, false);
        EXPECT_EQ (led.GetValue(), c.value);
        EXPECT_EQ (led.GetLastLitValue(), c.lastLit);
    }
}

TEST_F (LEDTest, LevelImagesSplitTheRangeIntoEqualSteps)
{
    auto& led = MakeLED();
    ASSERT_TRUE (GiveSkin (led, "A1", LevelSkin ("A1", { juce::Colours::red, juce::Colours::lime, juce::Colours::blue })));
    EXPECT_FALSE (led.HasDrawnLook());
    ASSERT_EQ (led.GetNumLevelImages(), 3);

    // Three levels plus off and on make five steps of 0.2, and a step owns its lower bound: 0.39
    // is still red, 0.4 is already lime. 1.0 would begin a sixth step and has to stay with the lit
    // image.
    const std::pair<double, juce::Colour> cases[] = {
        { 0.0, juce::Colours::black }, { 0.19, juce::Colours::black }, { 0.2, juce::Colours::red },
        { 0.39, juce::Colours::red },  { 0.4, juce::Colours::lime },   { 0.6, juce::Colours::blue },
        { 0.79, juce::Colours::blue }, { 0.8, juce::Colours::white },  { 1.0, juce::Colours::white },
    };
    for (const auto& [value, colour] : cases)
    {
        SCOPED_TRACE (value);
        host->ModuleComponent_UpdateGUIValue (led.id, value, false);
        EXPECT_EQ (Centre (led), colour);
    }
}

TEST_F (LEDTest, WithoutLevelImagesValuesCrossFade)
{
    auto& led = MakeLED();
    ASSERT_TRUE (GiveSkin (led, "A2", LevelSkin ("A2", {})));
    EXPECT_EQ (led.GetNumLevelImages(), 0);

    host->ModuleComponent_UpdateGUIValue (led.id, 0.25, false);
    // Black at 75 % under white at 25 %: alpha 0.8125, grey 0.25 / 0.8125 of white.
    const auto centre = Centre (led);
    // 0.25 + 0.75 x 0.75 = 0.8125, and 0.8125 x 255 is about 207. Red is read without the alpha
    // multiplied in, so it is 0.308 x 255 = 78 and not 64.
    EXPECT_NEAR (centre.getAlpha(), 207, 3);
    EXPECT_NEAR (centre.getRed(), 78, 4);
    EXPECT_EQ (centre.getRed(), centre.getBlue());

    host->ModuleComponent_UpdateGUIValue (led.id, 1.0, false);
    EXPECT_EQ (Centre (led), juce::Colours::white);
}

TEST_F (LEDTest, MomentaryBlinkLightsAtTheLastLitValueThenDarkensOnce)
{
    auto& led = MakeLED();
    // Read before the blink starts, so a late clock reading cannot make the on time look too
    // short.
    const auto start = juce::Time::getMillisecondCounter();
    host->ModuleLED_SetMomentaryBlink (led.id, 200);
    EXPECT_EQ (led.GetValue(), 1.0) << "never lit before: fully";

    ASSERT_TRUE (PumpMessagesUntil ([&] { return led.GetValue() == 0.0; }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 200u);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! led.isTimerRunning (KXLED::BLINK_TIMER); }));

    // Leaves the LED dark but with 0.6 remembered, which tells the next blink from the full
    // brightness of the first.
    host->ModuleComponent_UpdateGUIValue (led.id, 0.6, false);
    host->ModuleComponent_UpdateGUIValue (led.id, 0.0, false);
    host->ModuleLED_SetMomentaryBlink (led.id, 50);
    EXPECT_EQ (led.GetValue(), 0.6) << "lit at the last lit value";
}

TEST_F (LEDTest, PeriodicBlinkKeepsGoingUntilStopped)
{
    auto& led = MakeLED();
    // The period comes first, then the on time. 500 does not fit into 300, so it becomes 300 - 1 =
    // 299 and a dark moment remains.
    host->ModuleLED_SetBlinkEvery (led.id, 300, 500);
    EXPECT_EQ (led.GetOnTime(), 299) << "an on time longer than the period";
    EXPECT_EQ (led.GetValue(), 1.0) << "lit at once";

    host->ModuleLED_SetBlinkEvery (led.id, 200, 50);
    // Dark is awaited first, since an LED that is still lit would meet the second wait without
    // having blinked. A momentary blink would fail here, as it never lights up again.
    for (int phase = 0; phase < 2; ++phase)
    {
        ASSERT_TRUE (PumpMessagesUntil ([&] { return led.GetValue() == 0.0; }));
        ASSERT_TRUE (PumpMessagesUntil ([&] { return led.GetValue() == 1.0; }));
    }

    host->ModuleLED_SetBlinkEvery (led.id, 0, 50);
    EXPECT_FALSE (led.IsMomentary());
    EXPECT_TRUE (led.isTimerRunning (KXLED::BLINK_TIMER)) << "a bad period leaves the running blink alone";

    // No messages are pumped before the checks, so stopping has to darken the LED and end the
    // timer at once.
    host->ModuleLED_SetStopBlinking (led.id);
    EXPECT_EQ (led.GetValue(), 0.0);
    EXPECT_FALSE (led.isTimerRunning (KXLED::BLINK_TIMER));
}

TEST_F (LEDTest, ArtFromMemoryTakesTheOffArtsSize)
{
    auto& led = MakeLED();
    const auto off = PngOf (juce::Colours::grey, 30, 18);
    const auto on = PngOf (juce::Colours::blue, 30, 18);
    led.SetArtFromMem (off.data(), (int) off.size(), on.data(), (int) on.size(), false);

    EXPECT_FALSE (led.HasDrawnLook());
    EXPECT_EQ (led.getBounds(), juce::Rectangle<int> (10, 10, 30, 18));
    EXPECT_EQ (Centre (led), juce::Colours::grey);
    led.SetComponentValue (1.0, true, false, false);
    EXPECT_EQ (Centre (led), juce::Colours::blue);

    // Null data with a zero and with a negative length must not shrink the LED or bring back its
    // first size of 20 x 20.
    led.SetArtFromMem (nullptr, 0, nullptr, -5, false);
    EXPECT_EQ (led.getBounds(), juce::Rectangle<int> (10, 10, 30, 18)) << "no art keeps the size";
}
