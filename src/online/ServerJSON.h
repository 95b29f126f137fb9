#pragma once

#include <juce_core/juce_core.h>

/** Reading of the store server's JSON answers, which are outside input. JUCE's parser recurses once per nesting
    level and looks up each object member by a linear search, so an answer is checked for size, depth and object
    width, and its numbers' whole parts and exponents for length, before it is parsed. */
namespace ServerJSON
{
static constexpr size_t MAX_BYTES = 16 * 1024 * 1024;
static constexpr int MAX_DEPTH = 64;
static constexpr int MAX_OBJECT_MEMBERS = 10000;
/** The most digits a number's whole part may have: more would overflow the parser's 64-bit sum. */
static constexpr int MAX_NUMBER_DIGITS = 18;
/** The most digits, leading zeros aside, a number's exponent may have: more would overflow the parser's int. */
static constexpr int MAX_EXPONENT_DIGITS = 9;

/** Parses `text`, which must have been made from well-formed UTF-8 (OutsideText::IsValidUtf8), into `result`. Returns false, with `error` saying why and `result` void, for an oversized, too
    deeply nested, too wide or malformed text, or one with a number too long to read. Any thread; touches nothing shared. */
bool Parse (const juce::String& text, juce::var& result, juce::String& error);
} // namespace ServerJSON
