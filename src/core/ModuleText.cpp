/*
 * Widens the module's 8-bit text into JUCE strings, one code point per byte, without decoding it
 * as UTF-8.
 */
#include "core/ModuleText.h"

#include <cstring>

juce::String FromModuleField (const char* field, size_t maxBytes)
{
    if (field == nullptr || maxBytes == 0)
        return {};

    const auto* end = static_cast<const char*> (std::memchr (field, 0, maxBytes));
    const auto length = end != nullptr ? (size_t) (end - field) : maxBytes;

    std::vector<juce::juce_wchar> codePoints;
    codePoints.reserve (length + 1);
    // The unsigned char cast stops sign extension where char is signed: byte 0xE9 becomes U+00E9,
    // not a huge invalid code point.
    for (size_t i = 0; i < length; ++i)
        codePoints.push_back ((juce::juce_wchar) (unsigned char) field[i]);
    codePoints.push_back (0);

    return juce::String (juce::CharPointer_UTF32 (codePoints.data()));
}

juce::String FromModuleText (const char* text)
{
    return text == nullptr ? juce::String() : FromModuleField (text, std::strlen (text));
}
