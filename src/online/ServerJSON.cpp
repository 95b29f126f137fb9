#include "online/ServerJSON.h"

#include <vector>

namespace
{
/** Walks the text once, outside strings, and checks nesting depth, the number of members of every object and the
    length of every number's whole part and exponent (JUCE's parser sums those digits in integers without a check;
    a fraction's digits beyond what a double holds are skipped). */
bool CheckShape (const juce::String& text, juce::String& error)
{
    struct Level
    {
        bool isObject;
        int members;
    };
    std::vector<Level> levels;
    bool inString = false, escaped = false;
    // The digit run now being read: what part of a number it is, and its digits that count (an exponent's leading
    // zeros are skipped by the parser, so they add nothing to its sum).
    enum class Run { whole, fraction, exponent } run = Run::whole;
    int digits = 0;
    bool inRun = false;
    juce::juce_wchar before = 0, beforeThat = 0;
    // A minus sign read outside a number: the parser takes whatever follows it (spaces aside) as the first digit.
    bool signPending = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (signPending && ! juce::CharacterFunctions::isWhitespace (c))
        {
            signPending = false;
            if (c < '0' || c > '9')
            {
                error = "a minus sign without a number";
                return false;
            }
        }
        if (! inString && c >= '0' && c <= '9')
        {
            if (! inRun)
            {
                inRun = true;
                digits = 0;
                run = before == '.' ? Run::fraction
                      : (before == 'e' || before == 'E'
                         || ((before == '+' || before == '-') && (beforeThat == 'e' || beforeThat == 'E')))
                          ? Run::exponent
                          : Run::whole;
            }
            if (run == Run::exponent && c == '0' && digits == 0)
                continue;
            ++digits;
            if (run == Run::whole && digits > ServerJSON::MAX_NUMBER_DIGITS)
            {
                error = "a number of more than " + juce::String (ServerJSON::MAX_NUMBER_DIGITS) + " digits";
                return false;
            }
            if (run == Run::exponent && digits > ServerJSON::MAX_EXPONENT_DIGITS)
            {
                error = "an exponent of more than " + juce::String (ServerJSON::MAX_EXPONENT_DIGITS) + " digits";
                return false;
            }
            continue;
        }
        inRun = false;
        if (! inString && c == '-' && before != 'e' && before != 'E')
            signPending = true;
        beforeThat = before;
        before = c;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c == '"')
        {
            inString = true;
        }
        else if (c == '{' || c == '[')
        {
            if ((int) levels.size() >= ServerJSON::MAX_DEPTH)
            {
                error = "nested deeper than " + juce::String (ServerJSON::MAX_DEPTH) + " levels";
                return false;
            }
            levels.push_back ({ c == '{', 1 });
        }
        else if (c == '}' || c == ']')
        {
            if (! levels.empty())
                levels.pop_back();
        }
        else if (c == ',' && ! levels.empty() && levels.back().isObject
                 && ++levels.back().members > ServerJSON::MAX_OBJECT_MEMBERS)
        {
            error = "an object with more than " + juce::String (ServerJSON::MAX_OBJECT_MEMBERS) + " members";
            return false;
        }
    }
    // A minus sign last: the parser would read the text's terminating zero as a digit and go on past it.
    if (signPending)
    {
        error = "a minus sign without a number";
        return false;
    }
    return true;
}
} // namespace

bool ServerJSON::Parse (const juce::String& text, juce::var& result, juce::String& error)
{
    result = juce::var();
    if (text.getNumBytesAsUTF8() > MAX_BYTES)
    {
        error = "answer larger than " + juce::String ((juce::int64) MAX_BYTES) + " bytes";
        return false;
    }
    if (! CheckShape (text, error))
        return false;

    const auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
    {
        result = juce::var();
        error = parsed.getErrorMessage();
        return false;
    }
    return true;
}
