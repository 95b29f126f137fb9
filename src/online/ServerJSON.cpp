#include "online/ServerJSON.h"

#include <vector>

namespace
{
/** Walks the text once, outside strings, and checks nesting depth, the number of members of every object and the
    length of every number's whole part (JUCE's parser sums those digits in a 64-bit integer without a check). */
bool CheckShape (const juce::String& text, juce::String& error)
{
    struct Level
    {
        bool isObject;
        int members;
    };
    std::vector<Level> levels;
    bool inString = false, escaped = false;
    // The digits of the run now being read, and whether it is a whole part (not a fraction or an exponent).
    int digits = 0;
    bool wholePart = false;
    juce::juce_wchar before = 0, beforeThat = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! inString && c >= '0' && c <= '9')
        {
            if (digits++ == 0)
                wholePart = before != '.' && before != 'e' && before != 'E'
                            && ! ((before == '+' || before == '-') && (beforeThat == 'e' || beforeThat == 'E'));
            if (wholePart && digits > ServerJSON::MAX_NUMBER_DIGITS)
            {
                error = "a number of more than " + juce::String (ServerJSON::MAX_NUMBER_DIGITS) + " digits";
                return false;
            }
            continue;
        }
        digits = 0;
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
