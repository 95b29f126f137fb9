#include "online/ServerJSON.h"

#include <vector>

namespace
{
/** Walks the text once, outside strings, and checks nesting depth and the number of members of every object. */
bool CheckShape (const juce::String& text, juce::String& error)
{
    struct Level
    {
        bool isObject;
        int members;
    };
    std::vector<Level> levels;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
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
