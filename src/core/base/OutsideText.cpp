#include "core/base/OutsideText.h"

namespace OutsideText
{
bool IsValidUtf8 (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    size_t i = 0;
    while (i < numBytes)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The lead byte gives the length and the range the second byte must fall in, which rules out overlong
        // forms, surrogates (U+D800-U+DFFF) and values above U+10FFFF in one comparison.
        size_t length = 0;
        juce::uint8 low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            if (lead == 0xe0) low = 0xa0;
            if (lead == 0xed) high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            if (lead == 0xf0) low = 0x90;
            if (lead == 0xf4) high = 0x8f;
        }
        else
            return false;

        if (numBytes - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

juce::String QuoteForLog (const juce::String& text, int maxChars)
{
    juce::String quoted ("\"");
    quoted.preallocateBytes ((size_t) juce::jmax (0, maxChars) * 4 + 8);

    int count = 0;
    auto p = text.getCharPointer();
    for (; ! p.isEmpty() && count < maxChars; ++count)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '\n': quoted << "\\n"; break;
            case '\r': quoted << "\\r"; break;
            case '\t': quoted << "\\t"; break;
            case '"':  quoted << "\\\""; break;
            case '\\': quoted << "\\\\"; break;
            default:
                // C0 and C1 controls, DEL and the Unicode line and paragraph separators.
                if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
                    quoted << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    quoted << juce::String::charToString (c);
        }
    }
    quoted << "\"";
    if (! p.isEmpty())
        quoted << "...";
    return quoted;
}

juce::String LegalPathComponent (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name);
    if (legal.isEmpty())
        return "_";
    if (legal == "." || legal == "..")
        return legal.replaceCharacter ('.', '_');
    return legal;
}
} // namespace OutsideText
