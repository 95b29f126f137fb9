#include "core/base/OutsideText.h"

#include <gtest/gtest.h>

#include <string>

TEST (OutsideText, TellsWellFormedUtf8)
{
    struct Case { const char* name; std::string bytes; bool valid; };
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
    EXPECT_EQ (OutsideText::QuoteForLog (juce::String::repeatedString ("\n", 100000)).length(), 64 * 2 + 5);
}
