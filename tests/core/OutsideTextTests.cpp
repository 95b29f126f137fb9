/*
 * Checks how text that comes from outside the program is validated, converted and made fit for a
 * log line. Each test walks a table of inputs with expected results, and a scoped trace names the
 * row that failed. The tables share no state, so a row can be added without touching the others.
 * Only the conversion test also looks at what was logged.
 */
#include "core/base/OutsideText.h"

#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (OutsideText, TellsWellFormedUtf8)
{
    struct Case { const char* name; std::string bytes; bool valid; };
    // The rows sit on both sides of the limits: f4 8f bf bf is U+10FFFF and passes, f4 90 80 80
    // would be U+110000 and fails. The zero byte row gives its length, 3, because a std::string
    // built from the bare literal would stop after "a".
    const Case cases[] = {
        { "ASCII", "plain text", true },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "zero byte", std::string ("a\0b", 3), true },
        { "stray continuation", "a\x80", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "cut off at the end", "ok \xe2\x82", false },
        { "bad second continuation", "\xe2\x82\x41", false },
        { "invalid lead", "\xff", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (OutsideText::IsValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
    }
}

TEST (OutsideText, QuotesForALogLineCutAndEscaped)
{
    struct Case { juce::String text; int maxChars; juce::String quoted; };
    // The limit counts characters of the source text, and the dots that mark a cut stand outside
    // the closing quote.
    const Case cases[] = {
        { "Gain", 64, "\"Gain\"" },
        { "two\nlines\r\tand \"quotes\" \\", 64, "\"two\\nlines\\r\\tand \\\"quotes\\\" \\\\\"" },
        { juce::String::charToString (0x1b) + "[2J" + juce::String::charToString (0x2028), 64, "\"\\u001b[2J\\u2028\"" },
        { "abcdefgh", 3, "\"abc\"..." },
        { juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"), 64, juce::String::fromUTF8 ("\"\xc3\xa9t\xc3\xa9\"") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (OutsideText::QuoteForLog (c.text, c.maxChars), c.quoted);
    }
    // With no limit passed, 64 characters are kept. Each newline becomes two characters, and two
    // quotes and three dots are added: 133 in all.
    EXPECT_EQ (OutsideText::QuoteForLog (juce::String::repeatedString ("\n", 100000)).length(), 64 * 2 + 5);
}

TEST (OutsideText, NamesForALogLineShowControlCharactersAsTheirBytes)
{
    struct Case { juce::String name; juce::String shown; };
    // A backslash is itself shown as \x5c, so a name that really contains the characters \x0a
    // can't pass for one with a newline. U+0085 is shown as its two UTF-8 bytes, c2 and 85.
    const Case cases[] = {
        { "/home/u/Presets/Pads", "/home/u/Presets/Pads" },
        { "Pads\n12:00:00.000 forged", "Pads\\x0a12:00:00.000 forged" },
        { juce::String::charToString (0x1b) + "[31mred\r\t", "\\x1b[31mred\\x0d\\x09" },
        { "back\\slash", "back\\x5cslash" },
        { juce::String::charToString (0x7f) + juce::String::charToString (0x85) + juce::String::charToString (0x2028),
          "\\x7f\\xc2\\x85\\xe2\\x80\\xa8" },
        { juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x99\xab"), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x99\xab") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        EXPECT_EQ (OutsideText::NameForLog (c.name), c.shown);
    }
}

TEST (OutsideText, ConvertsUtf8AndMendsWhatIsNotWithALogLine)
{
    const juce::String replacement = juce::String::charToString (0xfffd);
    struct Case { const char* name; std::string bytes; juce::String text; bool logged; };
    // Each bad byte gets its own replacement character, so the cut-off e2 82 yields two. The ff
    // after the zero byte is neither converted nor logged. The literal before "b" is split because
    // b would otherwise be read as another hex digit of the escape.
    const Case cases[] = {
        { "plain", "Pads", "Pads", false },
        { "accents", "\xc3\xa9t\xc3\xa9", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"), false },
        { "ends at a zero byte", std::string ("ab\0\xff", 4), "ab", false },
        { "cut inside a character at the end", "Pad\xe2\x82", "Pad" + replacement + replacement, true },
        { "Latin-1 byte", "caf\xe9", "caf" + replacement, true },
        { "lead byte before the end", "\xf0", replacement, true },
        { "overlong form", "a\xc0\xaf" "b", "a" + replacement + replacement + "b", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Made anew for each row, so a line logged for an earlier one can't satisfy this check.
        CapturingLogger log;
        // Exactly the bytes, no terminator after them: nothing past them may be read.
        std::vector<char> bytes (c.bytes.begin(), c.bytes.end());
        EXPECT_EQ (OutsideText::FromUtf8 (bytes.data(), bytes.size(), "the module"), c.text);
        EXPECT_EQ (log.IndexOfPrefix ("Text from the module is not UTF-8") >= 0, c.logged);
    }
    EXPECT_EQ (OutsideText::FromUtf8 (nullptr, "the module"), juce::String());
    // Without a size the text ends at its terminator, which must not be taken as the continuation
    // byte that c3 asks for.
    EXPECT_EQ (OutsideText::FromUtf8 ("Keys\xc3", "the module"), "Keys" + replacement);
}
