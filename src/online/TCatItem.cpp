/*
 * Reads a product id's leading digits as the int by which products are ordered: " -42x" gives -42,
 * and text without digits gives 0.
 */
#include "online/TCatItem.h"

int CatItemSortByIDNumericallyLowToHigh::IDNumber (const juce::String& productID)
{
    auto s = productID.getCharPointer().findEndOfWhitespace();
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;

    // Wraps rather than overflows for ids beyond 32 bits.
    juce::uint32 value = 0;
    while (*s >= '0' && *s <= '9')
        value = value * 10u + (juce::uint32) (s.getAndAdvance() - '0');
    return (int) (negative ? 0u - value : value);
}
