/*
 * Tests KXDigitalCounter by painting it with a specially made skin and reading the picture back.
 * CellSkin gives each digit, the unlit cell and the bars flat colours, and Cells samples a few
 * pixels per cell and turns them into short strings for the tests to compare. Values, bar masks
 * and placement go in through the host functions by the display's id. Drawing and reading share
 * DigitColour, BarRow and the cell size, so a change to one of these must leave the colours
 * distinct and the sampled rows clear of each other.
 */
#include "DisplaysFixture.h"

#include "displays/KXDigitalCounter.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int CELL_WIDTH = 20, CELL_HEIGHT = 32;
const juce::Colour UNLIT { 60, 60, 60 };
const juce::Colour BAR = juce::Colours::white;

juce::Colour DigitColour (int digit)
{
    // Red runs from 30 for digit 0 to 210 for digit 9, so it fits in 8 bits. The fixed green of
    // 200 keeps the digits apart from the unlit grey and the white bars.
    return juce::Colour ((juce::uint8) (30 + 20 * digit), 200, 0);
}

/** Bar k of a cell is a stripe across it at rows 2 + 4k .. 4 + 4k; its middle row is 3 + 4k. */
int BarRow (int bar)
{
    // Bars 0 to 6 have their middles at rows 3, 7 and so on to 27, all within a cell 32 high. Row
    // 1 stays free of bars, and Cells reads the cell's own colour there.
    return 3 + 4 * bar;
}
} // namespace

class DigitalCounterTest : public DisplaysTest
{
protected:
    /** A display of that many digits, 64 x 32, with a skin whose cells are solid colours: one per digit, grey when
        unlit, and each bar a white stripe at its own row. */
    KXDigitalCounter& MakeDisplay (int digits = 3, int width = 64, int height = CELL_HEIGHT, int backHeight = CELL_HEIGHT)
    {
        auto& record = NewRecord<ModuleDigitalCounter> ("digits");
        auto* display = Get<KXDigitalCounter> (Made (host->ModuleDigitalCounter_CreateDigitalCounterGUIObject (&record,
                                                                                                                digits)));
        EXPECT_NE (display, nullptr);
        // The default width of 64 less 4 leaves 60, or 20 for each of 3 cells. That is the width
        // of the cell art, so it is drawn unscaled and the sampled rows are exact.
        display->setBounds (0, 0, width, height);
        // The id carries the height of the back art, so 9132 and 9140 name different skins.
        EXPECT_TRUE (GiveSkin (*display, "91" + juce::String (backHeight), CellSkin (backHeight)));
        return *display;
    }

    static juce::ValueTree CellSkin (int backHeight)
    {
        std::vector<std::pair<juce::String, juce::String>> sections;
        const auto backId = "95" + juce::String (backHeight);
        AddImage (backId, 64, backHeight, [] (juce::Graphics& g) { g.fillAll (juce::Colours::black); });
        sections.push_back ({ "back", backId });
        AddImage ("9101", CELL_WIDTH, CELL_HEIGHT, [] (juce::Graphics& g) { g.fillAll (UNLIT); });
        sections.push_back ({ "numoff", "9101" });
        for (int digit = 0; digit < 10; ++digit)
        {
            // Padding makes two digits, so digit 7 gets the id 9207.
            const auto id = "92" + juce::String (digit).paddedLeft ('0', 2);
            AddImage (id, CELL_WIDTH, CELL_HEIGHT, [digit] (juce::Graphics& g) { g.fillAll (DigitColour (digit)); });
            sections.push_back ({ "num" + juce::String (digit), id });
        }
        // A bar's place in this list is its bit number in the masks: the middle bar is number 3,
        // mask 0x08, and all seven together are 0x7F.
        const char* bars[] = { "bar-top", "bar-top-left", "bar-top-right", "bar-middle", "bar-bottom-left",
                               "bar-bottom-right", "bar-bottom" };
        for (int bar = 0; bar < 7; ++bar)
        {
            const auto id = "93" + juce::String (bar).paddedLeft ('0', 2);
            AddImage (id, CELL_WIDTH, CELL_HEIGHT, [bar] (juce::Graphics& g) {
                g.setColour (BAR);
                // The stripe is three rows high around BarRow, so the middle row that Cells
                // samples keeps the pure colour.
                g.fillRect (2, BarRow (bar) - 1, CELL_WIDTH - 4, 3);
            });
            sections.push_back ({ bars[bar], id });
        }
        return Skin ("91" + juce::String (backHeight), sections);
    }

    /** What each cell shows, leftmost first: a digit, "-" for the minus sign, " " for a blank, or the lit bars. */
    static std::vector<std::string> Cells (KXDigitalCounter& display)
    {
        const auto snapshot = display.createComponentSnapshot (display.getLocalBounds(), false);
        std::vector<std::string> shown;
        for (const auto& cell : display.CellBounds())
        {
            // Samples the middle column, which each bar's stripe crosses.
            const int x = cell.getX() + CELL_WIDTH / 2;
            const auto colour = snapshot.getPixelAt (x, cell.getY() + 1);
            std::string text;
            for (int digit = 0; digit < 10 && text.empty(); ++digit)
                if (colour == DigitColour (digit))
                    text = std::to_string (digit);
            // Digit images fill the whole cell, so bars are looked for only on the unlit
            // background. Any other colour gives "?", which no test expects.
            if (text.empty() && colour == UNLIT)
            {
                std::string bars;
                for (int bar = 0; bar < 7; ++bar)
                    if (snapshot.getPixelAt (x, cell.getY() + BarRow (bar)) == BAR)
                        bars += std::to_string (bar);
                // A lone middle bar is read as a minus sign, whether a negative number or a bar
                // mask put it there.
                text = bars.empty() ? " " : (bars == "3" ? "-" : "bars " + bars);
            }
            shown.push_back (text.empty() ? "?" : text);
        }
        return shown;
    }
};

TEST_F (DigitalCounterTest, NumberModeShowsDigitsLeadingBlanksAndTheMinusSign)
{
    auto& display = MakeDisplay (3);
    EXPECT_EQ (display.GetMaximum(), 999);
    // The minus sign takes a cell, so three cells leave only two digits for negative numbers.
    EXPECT_EQ (display.GetMinimum(), -99);
    EXPECT_EQ (Cells (display), (std::vector<std::string> { " ", " ", "0" })) << "a new display shows 0";

    // Fractions are cut towards zero: 56.7 shows 56, and -0.9 shows 0 without a minus. Values out
    // of range stop at the limits, so 1234 shows 999 and -500 shows -99. 1.0e12 does not fit a
    // 32-bit int and must still end at the limit. NaN shows the minimum.
    const struct
    {
        double value;
        std::vector<std::string> cells;
    } cases[] = {
        { 7, { " ", " ", "7" } },
        { 0, { " ", " ", "0" } },
        { -7, { " ", "-", "7" } },
        { 120, { "1", "2", "0" } },
        { 56.7, { " ", "5", "6" } },
        { -0.9, { " ", " ", "0" } },
        { -10, { "-", "1", "0" } },
        { 1234, { "9", "9", "9" } },
        { -500, { "-", "9", "9" } },
        { 1.0e12, { "9", "9", "9" } },
        { -1.0e12, { "-", "9", "9" } },
        { std::numeric_limits<double>::quiet_NaN(), { "-", "9", "9" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        host->ModuleComponent_UpdateGUIValue (display.id, c.value, false);
        EXPECT_EQ (Cells (display), c.cells);
    }
}

TEST_F (DigitalCounterTest, SegmentModeLightsTheBarsOfEachCell)
{
    auto& display = MakeDisplay (3);
    // The steps build on each other, so their order matters: each expected row includes what
    // earlier steps left lit. Digit 0 is the rightmost cell. Setting and clearing treat odd digits
    // differently: a set beyond the last cell goes to the last one and a set of -1 does nothing,
    // while a clear beyond it does nothing and -1 clears all cells.
    const struct
    {
        const char* step;
        std::function<void()> operation;
        std::vector<std::string> cells;
    } steps[] = {
        { "all bars of the right cell", [&] { host->ModuleDigitalCounter_SetDigitsBars (display.id, 0, 0x7F); },
          { " ", " ", "bars 0123456" } },
        { "a digit beyond the last cell names the last",
          [&] { host->ModuleDigitalCounter_SetDigitsBars (display.id, 5, 0x08); }, { "-", " ", "bars 0123456" } },
        { "a negative digit changes nothing", [&] { host->ModuleDigitalCounter_SetDigitsBars (display.id, -1, 0x01); },
          { "-", " ", "bars 0123456" } },
        { "one cell cleared", [&] { host->ModuleDigitalCounter_ClearDigitsBars (display.id, 0); }, { "-", " ", " " } },
        { "a clear beyond the last cell", [&] { host->ModuleDigitalCounter_ClearDigitsBars (display.id, 3); },
          { "-", " ", " " } },
        { "every cell cleared", [&] { host->ModuleDigitalCounter_ClearDigitsBars (display.id, -1); }, { " ", " ", " " } },
        { "a middle bar again", [&] { host->ModuleDigitalCounter_SetDigitsBars (display.id, 1, 0x08); },
          { " ", "-", " " } },
        { "a value brings the number back", [&] { host->ModuleComponent_UpdateGUIValue (display.id, 42, false); },
          { " ", "4", "2" } },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.step);
        s.operation();
        EXPECT_EQ (Cells (display), s.cells);
    }
    EXPECT_TRUE (display.IsNumberMode());
    // The last mask was set for digit 1 just before the value switched the display back to
    // numbers.
    EXPECT_EQ (display.GetBarMask (1), 0x08) << "the masks stay across mode switches";
}

TEST_F (DigitalCounterTest, PlacementFollowsTheJustification)
{
    // The back art is 64 x 40 and the cells 20 x 32: cells 32 high on a display 40 high. The cells share the
    // width less 4 pixels: on a display 102 wide, each is 32 wide and the row leaves 2 pixels of play.
    auto& display = MakeDisplay (3, 102, 40, 40);
    // (102 - 4) / 3 gives cells 32 wide, 96 for the row. Right placement starts at 102 - 96 - 2 =
    // 4, left at 2 and centred at 51 - 48 = 3. The unknown value 99 is placed at the left and
    // centred vertically.
    const struct
    {
        TextJustification placement;
        int left, top;
    } cases[] = {
        { TEXT_TOP_RIGHT, 102 - 96 - 2, 1 },
        { TEXT_TOP_LEFT, 2, 1 },
        { TEXT_BOTTOM, 2, 40 - 32 - 1 },
        { TEXT_CENTRED_BOTTOM, 51 - 48, 40 - 32 - 1 },
        { TEXT_CENTRED, 51 - 48, 20 - 16 },
        { (TextJustification) 99, 2, 20 - 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.placement);
        host->ModuleDigitalCounter_SetJustificationFlags (display.id, c.placement);
        const auto cells = display.CellBounds();
        EXPECT_EQ (cells.getFirst().getPosition(), juce::Point<int> (c.left, c.top));
        EXPECT_EQ (PixelAt (display, { c.left, c.top + 2 }), UNLIT) << "the leftmost cell starts here";
        // The display still shows 0, so its leftmost cell is blank and plainly unlit. One pixel
        // further left must be background, which fixes the cell's edge exactly.
        EXPECT_EQ (PixelAt (display, { c.left - 1, c.top + 2 }), juce::Colours::black);
    }
}

TEST_F (DigitalCounterTest, CellsKeepTheSkinsProportionToTheBackground)
{
    auto& record = NewRecord<ModuleDigitalCounter> ("tall");
    auto* display = Get<KXDigitalCounter> (Made (host->ModuleDigitalCounter_CreateDigitalCounterGUIObject (&record, 1)));
    ASSERT_NE (display, nullptr);
    display->setBounds (0, 0, 24, 40);
    AddImage ("9400", 24, 200, [] (juce::Graphics& g) { g.fillAll (juce::Colours::black); });
    AddImage ("9401", 20, 100, [] (juce::Graphics& g) { g.fillAll (UNLIT); });
    ASSERT_TRUE (GiveSkin (*display, "96", Skin ("96", { { "back", "9400" }, { "numoff", "9401" } })));

    // Back art 200 high, cell art 100 high: cells are half the display's height, centred.
    EXPECT_EQ (display->CellBounds().getFirst(), juce::Rectangle<int> (2, 10, 20, 20));
    // The height is 40 * 100 / 200 = 20, which centred leaves 10 rows above and below. The width
    // is 24 - 4 = 20. Rows 9 and 30 are the first ones outside the cell.
    EXPECT_EQ (PixelAt (*display, { 12, 9 }), juce::Colours::black);
    // This skin has no digit images, so clearing the bars puts the display in segment mode, where
    // the unlit image alone fills the cell.
    host->ModuleDigitalCounter_ClearDigitsBars (display->id, -1);
    EXPECT_EQ (PixelAt (*display, { 12, 10 }), UNLIT);
    EXPECT_EQ (PixelAt (*display, { 12, 30 }), juce::Colours::black);
}

TEST_F (DigitalCounterTest, DigitCountsOutsideOneToNineAreLimited)
{
    const struct
    {
        // With n digits the range is -(10^(n-1) - 1) to 10^n - 1. One digit leaves no room for a
        // minus, so its minimum is 0. Nine nines still fit a 32-bit int; ten would not.
        int asked, made, minimum, maximum;
    } cases[] = { { 0, 1, 0, 9 }, { -3, 1, 0, 9 }, { 1, 1, 0, 9 }, { 12, 9, -99999999, 999999999 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        auto& record = NewRecord<ModuleDigitalCounter> ("count");
        auto* display = Get<KXDigitalCounter> (Made (host->ModuleDigitalCounter_CreateDigitalCounterGUIObject (&record,
                                                                                                                c.asked)));
        ASSERT_NE (display, nullptr);
        EXPECT_EQ (display->GetNumDigits(), c.made);
        EXPECT_EQ (display->GetMinimum(), c.minimum);
        EXPECT_EQ (display->GetMaximum(), c.maximum);
        // Two pixels are less than the 4 kept free beside the cells, and no skin is given. The
        // snapshot at the end of the loop has to cope with both.
        display->setBounds (0, 0, 2, 30);
        host->ModuleComponent_UpdateGUIValue (display->id, 1.0e15, false);
        EXPECT_EQ (display->GetValue(), c.maximum);
        host->ModuleDigitalCounter_SetDigitsBars (display->id, 20, 0x7F);
        // Digit 20 is beyond any display here, so the bars go to the last cell, whose index is one
        // less than the number of digits made.
        EXPECT_EQ (display->GetBarMask (c.made - 1), 0x7F);
        display->createComponentSnapshot (display->getLocalBounds(), false);
    }
    EXPECT_GE (logger.IndexOf ("ModuleDigitalCounter_CreateDigitalCounterGUIObject: 0 digits limited to 1..9"), 0);
}
