/*
 * Outside bytes are checked, mended or escaped here before they become strings, log text or file
 * names. SequenceAt is the one judge of UTF-8: IsValidUtf8 steps through the text with it, and
 * FromUtf8 uses it again to find the bytes to replace once the quick check has failed. The log
 * helpers differ in their input: EscapedBytes takes raw bytes, while NameForLog and QuoteForLog
 * take strings that are already decoded. No state is kept between calls.
 */
#include "core/base/OutsideText.h"

#include <cstring>
#include <limits>
#include <string>

namespace OutsideText
{
namespace
{
/** The length of the well-formed sequence at `i`, or 0 when none starts there. The lead byte gives the length and
    the range the second byte must fall in, which rules out overlong forms, surrogates (U+D800-U+DFFF) and values
    above U+10FFFF in one comparison. */
size_t SequenceAt (const juce::uint8* bytes, size_t i, size_t numBytes)
{
    const auto lead = bytes[i];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    juce::uint8 low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        // E0 80 80 would spell U+0000 in three bytes, so the second byte must be at least A0 here;
        // after ED, a second byte of A0 or more would give a surrogate.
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
        return 0;

    // The length is tested first, so `bytes[i + 1]` is read only when it lies inside the buffer.
    // Callers keep `i` below `numBytes`, so the subtraction cannot wrap.
    if (numBytes - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if ((bytes[i + k] & 0xc0) != 0x80)
            return 0;
    return length;
}
} // namespace

bool IsValidUtf8 (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < numBytes;)
    {
        const auto length = SequenceAt (bytes, i, numBytes);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

juce::String FromUtf8 (const char* text, size_t numBytes, const char* source)
{
    if (text == nullptr)
        return {};
    // Cut at the first zero before the check, so bytes behind the terminator can neither make the
    // text invalid nor reach the result.
    if (const auto* end = static_cast<const char*> (std::memchr (text, 0, numBytes)))
        numBytes = (size_t) (end - text);
    if (IsValidUtf8 (text, numBytes))
        return juce::String::fromUTF8 (text, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max()));

    const auto* bytes = reinterpret_cast<const juce::uint8*> (text);
    std::string mended;
    mended.reserve (numBytes + 16);
    for (size_t i = 0; i < numBytes;)
    {
        const auto length = SequenceAt (bytes, i, numBytes);
        if (length == 0)
        {
            // These three bytes are U+FFFD in UTF-8. Only one input byte is skipped, so a good
            // character after a bad lead byte survives: C3 41 becomes U+FFFD and "A", and a
            // cut-off E2 82 becomes two U+FFFD.
            mended += "\xef\xbf\xbd";
            ++i;
            continue;
        }
        mended.append (text + i, length);
        i += length;
    }
    auto result = juce::String::fromUTF8 (mended.data(),
                                          (int) juce::jmin (mended.size(), (size_t) std::numeric_limits<int>::max()));
    juce::Logger::writeToLog ("Text from " + juce::String (source != nullptr ? source : "outside")
                              + " is not UTF-8; its invalid bytes are replaced: " + QuoteForLog (result));
    return result;
}

juce::String FromUtf8 (const char* text, const char* source)
{
    return text == nullptr ? juce::String() : FromUtf8 (text, std::strlen (text), source);
}

juce::String EscapedBytes (const char* bytes, size_t numBytes)
{
    juce::String escaped;
    // Four characters, as in "\x0a", are the most one byte can turn into; the last one is for the
    // terminator.
    escaped.preallocateBytes (numBytes * 4 + 1);
    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto byte = (juce::uint8) bytes[i];
        // The backslash is escaped too, so a name that really contains the text "\x41" cannot be
        // mistaken for an escaped byte.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            escaped << juce::String::charToString ((juce::juce_wchar) byte);
        else
            escaped << "\\x" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2);
    }
    return escaped;
}

juce::String NameForLog (const juce::String& name)
{
    // Most names need nothing: they are given back as they are, without a copy.
    const auto needsEscape = [] (juce::juce_wchar c) {
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == '\\' || c == 0x2028 || c == 0x2029;
    };
    auto p = name.getCharPointer();
    while (! p.isEmpty() && ! needsEscape (*p))
        ++p;
    if (p.isEmpty())
        return name;

    juce::String escaped;
    escaped.preallocateBytes (name.getNumBytesAsUTF8() * 4 + 1);
    for (auto c = name.getCharPointer(); ! c.isEmpty();)
    {
        const auto character = c.getAndAdvance();
        if (! needsEscape (character))
        {
            escaped << juce::String::charToString (character);
            continue;
        }
        // Four bytes hold the longest UTF-8 form of a character. Each byte is escaped by itself,
        // so U+0085, stored as C2 85, shows as "\xc2\x85".
        char bytes[4];
        const auto count = juce::CharPointer_UTF8 (bytes).getBytesRequiredFor (character);
        juce::CharPointer_UTF8 (bytes).write (character);
        escaped << EscapedBytes (bytes, count);
    }
    return escaped;
}

juce::String NameForLog (const juce::File& file)
{
    return NameForLog (file.getFullPathName());
}

juce::String QuoteForLog (const juce::String& text, int maxChars)
{
    juce::String quoted ("\"");
    quoted.preallocateBytes ((size_t) juce::jmax (0, maxChars) * 4 + 8);

    int count = 0;
    auto p = text.getCharPointer();
    // `count` runs over characters of the source, not of the output: a newline counts once though
    // it is written as two characters. The quoted text can therefore be longer than `maxChars`.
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
    // Characters are left only when the limit ended the loop, so text of exactly `maxChars`
    // characters gets no dots.
    if (! p.isEmpty())
        quoted << "...";
    return quoted;
}

juce::String LegalPathComponent (const juce::String& name)
{
    // The special names are tested after the clean-up, because removing characters can produce
    // them: "./." loses its slash and becomes "..", which then turns into "__".
    auto legal = juce::File::createLegalFileName (name);
    if (legal.isEmpty())
        return "_";
    if (legal == "." || legal == "..")
        return legal.replaceCharacter ('.', '_');
    return legal;
}
} // namespace OutsideText
