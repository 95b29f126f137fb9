/*
 * Tries the names first, then a number: "color" gives 2, "3" gives 3, "7" gives 0.
 */
#include "core/base/MessageConstants.h"

int SkinTypeFromText (const juce::String& typeText)
{
    for (int i = 1; i < (int) std::size (skinTypeNames); ++i)
        if (typeText == skinTypeNames[i])
            return i;

    const int number = typeText.getIntValue();
    return (number >= 0 && number <= 4) ? number : 0;
}
