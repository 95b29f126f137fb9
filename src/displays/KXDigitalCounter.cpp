/*
 * Shows either a whole number or freely lit bars in a row of equal cells. The last call decides
 * which: SetComponentValue switches to the number, SetDigitsBars and ClearDigitsBars to the bars.
 * Number, masks and mode are atomics, which painting reads afresh each time. Digits and masks are
 * counted from the right, but CellBounds lists cells from the left, so both painters convert
 * between the two orders.
 */
#include "displays/KXDigitalCounter.h"

#include "gui/SkinObject.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The position in this table is the bar's bit in a mask, so the order must not change: mask 36
// (bits 2 and 5) lights the two right-hand bars.
constexpr const char* BAR_NAMES[KXDigitalCounter::NUM_BARS] = { "bar-top",         "bar-top-left",     "bar-top-right",
                                                                "bar-middle",      "bar-bottom-left",
                                                                "bar-bottom-right", "bar-bottom" };
// The same bits as in juce::Justification. Its centring flags are not needed here, since
// CellBounds centres whenever neither edge flag of an axis is set.
constexpr int LEFT = 1, RIGHT = 2, TOP = 8, BOTTOM = 16;
/** Space left free beside the row and above it when placed at an edge. */
constexpr int SIDE_GAP = 2, TOP_GAP = 1;

// An int holds powers up to 10^9, so the exponent must not exceed 9. The constructor passes the
// digit count itself, which puts the same bound on MAX_DIGITS.
int PowerOfTen (int exponent)
{
    int result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

// Gives 0 for 0 and 3 for 120.
int DecimalDigits (int magnitude)
{
    int count = 0;
    for (; magnitude > 0; magnitude /= 10)
        ++count;
    return count;
}

/** Height of the art as loaded: the full set's when it has one, else the low-quality set's. */
int ArtHeight (const StateImage& image)
{
    return image.hasFull ? image.fullBounds.getHeight() : image.lowBounds.getHeight();
}

void PaintInto (juce::Graphics& g, StateImage& image, const juce::Rectangle<int>& cell)
{
    image.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, &cell);
}
} // namespace

// A negative number gives up one cell to the minus sign: four digits range from -999 to 9999, and
// a single digit has no negative values. The range and the mask array are computed from numDigits,
// so that member must be declared before them.
KXDigitalCounter::KXDigitalCounter (KXCore* c, int digits)
    : KXDisplayComponent (c),
      numDigits (juce::jlimit (1, MAX_DIGITS, digits)),
      maximum (PowerOfTen (numDigits) - 1),
      minimum (numDigits >= 2 ? 1 - PowerOfTen (numDigits - 1) : 0),
      barMasks (new std::atomic<int>[(size_t) numDigits])
{
    for (auto* image : { &backImage, &unlitDigitImage, &unlitLeadImage })
        image->ownerComponent = this;
    const auto make = [this] {
        auto image = std::make_unique<StateImage> (this, juce::String());
        image->ownerComponent = this;
        return image;
    };
    for (size_t i = 0; i < digitImages.size(); ++i)
    {
        digitImages[i] = make();
        leadDigitImages[i] = make();
    }
    for (auto& bar : barImages)
        bar = make();
    // Before C++20 the array's new expression leaves the atomics without a defined value.
    for (int i = 0; i < numDigits; ++i)
        barMasks[(size_t) i].store (0);
    repaint();
}

KXDigitalCounter::~KXDigitalCounter() = default;

//==============================================================================
void KXDigitalCounter::SetComponentValue (double newValue, bool updateWidget, bool, bool)
{
    if (! updateWidget)
        return;

    numberMode.store (true);
    // Truncated toward zero; values beyond either end show that end, NaN the minimum.
    const double shown = std::isnan (newValue)
                             ? (double) minimum
                             : juce::jlimit ((double) minimum, (double) maximum, std::trunc (newValue));
    // Limiting comes before this conversion because a double outside the int range must not be
    // cast. With three digits 1234.9 shows 999 and -150.7 shows -99.
    value.store ((int) shown);
    RepaintAnyThread();
}

void KXDigitalCounter::thread_safe_SetComponentValue (double newValue, bool updateWidget, bool notifyModule, bool,
                                                      bool thirdFlag)
{
    // Can call straight through, since the setter only stores atomics and asks for a repaint by
    // way of RepaintAnyThread.
    SetComponentValue (newValue, updateWidget, notifyModule, thirdFlag);
}

// Digit 0 is the rightmost cell. A digit past the left end sets the leftmost cell, while a
// negative one is ignored and leaves the mode as it was.
void KXDigitalCounter::SetDigitsBars (int digit, int mask)
{
    if (digit < 0)
        return;
    numberMode.store (false);
    barMasks[(size_t) std::min (digit, numDigits - 1)].store (mask);
    RepaintAnyThread();
}

// A negative digit clears all cells. One past the left end clears none, unlike in SetDigitsBars,
// but still switches to bars and repaints.
void KXDigitalCounter::ClearDigitsBars (int digit)
{
    numberMode.store (false);
    if (digit < 0)
    {
        for (int i = 0; i < numDigits; ++i)
            barMasks[(size_t) i].store (0);
    }
    else if (digit < numDigits)
    {
        barMasks[(size_t) digit].store (0);
    }
    RepaintAnyThread();
}

int KXDigitalCounter::GetBarMask (int cell) const
{
    return cell >= 0 && cell < numDigits ? barMasks[(size_t) cell].load() : 0;
}

int KXDigitalCounter::JustificationFlagsFor (int placement)
{
    // 3, 4 and 5 add the left flag to the plain top, bottom and vertically-centred flags.
    static constexpr int flags[] = { 1, 2, 4, 9, 17, 33, 64, 36, 33, 34, 12, 20, 9, 10, 17, 18 };
    // The left flag alone says nothing about height, so CellBounds centres such a row vertically.
    if (placement < 0 || placement > 15)
        return LEFT;
    return flags[placement];
}

void KXDigitalCounter::SetJustification (TextJustification placement)
{
    JUCE_ASSERT_MESSAGE_THREAD
    justification = JustificationFlagsFor ((int) placement);
    repaint();
}

//==============================================================================
juce::Array<juce::Rectangle<int>> KXDigitalCounter::CellBounds() const
{
    const int width = getWidth(), height = getHeight();
    // Division drops the remainder: 101 pixels and three digits give cells of 32 with one pixel
    // over. A right-justified row leaves that pixel on its left.
    const int cellWidth = (width - 2 * SIDE_GAP) / numDigits;

    int cellHeight = height;
    const int backHeight = ArtHeight (backImage);
    // Keeps the digit art in proportion to the background art: with art heights of 30 and 40, a
    // component 60 high gets cells 45 high.
    if (backImage.HasArt() && backHeight > 0)
        cellHeight = (int) ((float) height * ((float) ArtHeight (unlitDigitImage) / (float) backHeight));

    const int rowWidth = numDigits * cellWidth;
    int x = 0;
    if ((justification & LEFT) != 0)
        x = SIDE_GAP;
    else if ((justification & RIGHT) != 0)
        x = width - rowWidth - SIDE_GAP;
    else
        x = width / 2 - rowWidth / 2;

    int y = 0;
    if ((justification & TOP) != 0)
        y = TOP_GAP;
    else if ((justification & BOTTOM) != 0)
        y = height - cellHeight - TOP_GAP;
    else
        y = height / 2 - cellHeight / 2;

    juce::Array<juce::Rectangle<int>> cells;
    for (int i = 0; i < numDigits; ++i)
        cells.add ({ x + i * cellWidth, y, cellWidth, cellHeight });
    return cells;
}

StateImage& KXDigitalCounter::UnlitFor (bool leftmost)
{
    return leftmost && unlitLeadImage.HasArt() ? unlitLeadImage : unlitDigitImage;
}

void KXDigitalCounter::paint (juce::Graphics& g)
{
    if (backImage.HasArt())
        backImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
    // Without unlit digit art no cell is drawn in either mode, whatever other digit art the skin
    // has.
    if (! unlitDigitImage.HasArt())
        return;

    const auto cells = CellBounds();
    if (numberMode.load())
        PaintNumber (g, cells);
    else
        PaintSegments (g, cells);
}

void KXDigitalCounter::PaintNumber (juce::Graphics& g, const juce::Array<juce::Rectangle<int>>& cells)
{
    // Read once, so that a value set by another thread during painting cannot mix the digits of
    // two numbers.
    const int shown = value.load();
    const int magnitude = std::abs (shown);
    // Counted from the right; the cell just left of the number's highest digit.
    const int signCell = shown < 0 ? DecimalDigits (magnitude) : -1;
    auto& minusBar = *barImages[MIDDLE_BAR];

    bool digitDrawn = false;
    // Runs from the highest place to the lowest. With four digits, -42 has its sign in place 2:
    // place 3 stays unlit, place 2 shows the minus, then 4 and 2 follow.
    for (int k = numDigits - 1; k >= 0; --k)
    {
        const auto& cell = cells.getReference (numDigits - 1 - k);
        const bool leftmost = k == numDigits - 1;
        const int digit = (magnitude / PowerOfTen (k)) % 10;

        // Leading zeros stay unlit, but zeros after the first drawn digit are shown, as in 105.
        // The test for place 0 makes the number 0 visible.
        if (digit != 0 || digitDrawn || k == 0)
        {
            digitDrawn = true;
            auto& lead = *leadDigitImages[(size_t) digit];
            PaintInto (g, leftmost && lead.HasArt() ? lead : *digitImages[(size_t) digit], cell);
        }
        else if (k == signCell && minusBar.HasArt())
        {
            // The bar art is laid over an unlit digit. If the skin has no middle bar, the cell is
            // merely unlit and the number appears without a sign.
            PaintInto (g, unlitDigitImage, cell);
            PaintInto (g, minusBar, cell);
        }
        else
        {
            PaintInto (g, UnlitFor (leftmost), cell);
        }
    }
}

void KXDigitalCounter::PaintSegments (juce::Graphics& g, const juce::Array<juce::Rectangle<int>>& cells)
{
    for (int k = numDigits - 1; k >= 0; --k)
    {
        const auto& cell = cells.getReference (numDigits - 1 - k);
        // The unlit digit goes first because the lit bars are painted on top of it. Mask bits from
        // NUM_BARS upwards have no effect.
        PaintInto (g, UnlitFor (k == numDigits - 1), cell);
        const int mask = barMasks[(size_t) k].load();
        for (int bar = 0; bar < NUM_BARS; ++bar)
            if ((mask & (1 << bar)) != 0)
                PaintInto (g, *barImages[(size_t) bar], cell);
    }
}

//==============================================================================
void KXDigitalCounter::OnLoadSkin (SkinObj& loadedSkin)
{
    backImage.Load (loadedSkin, "back");
    unlitDigitImage.Load (loadedSkin, "numoff");
    unlitLeadImage.Load (loadedSkin, "numoffLead");
    for (size_t i = 0; i < digitImages.size(); ++i)
    {
        digitImages[i]->Load (loadedSkin, "num" + juce::String ((int) i));
        leadDigitImages[i]->Load (loadedSkin, "numLead" + juce::String ((int) i));
    }
    for (int bar = 0; bar < NUM_BARS; ++bar)
    {
        // Cleared first, so that a bar missing from this skin does not keep the art of the one
        // before.
        barImages[(size_t) bar]->ClearAll();
        if (loadedSkin.GetSectionIndex (BAR_NAMES[bar]) >= 0)
            barImages[(size_t) bar]->Load (loadedSkin, BAR_NAMES[bar]);
    }
}

// Deletes the object itself, so it must come from new, and the caller's pointer is dead
// afterwards.
void KXDigitalCounter::Destroy()
{
    skin.UnloadSkin();
    delete this;
}
