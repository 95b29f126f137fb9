/*
 * Decides in one forward pass, without building a document, whether a buffer is a plain element
 * tree within the given limits. `IsSafe` first turns away oversized input and bytes that are not
 * text, then hands the rest to a `Scanner`. The scanner moves one position through the text and
 * keeps a stack of the open element names. The first broken rule records its reason through
 * `Fail`, and the false result travels straight back to the caller.
 */
#include "prefs/SettingsXmlCheck.h"

#include "core/base/OutsideText.h"

#include <string_view>
#include <vector>

namespace SettingsXmlCheck
{
namespace
{
bool IsSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The cast matters because plain `char` may be signed, which would make bytes from 0x80 up
// negative.
bool IsNameChar (char c)
{
    // Letters, digits, '_', '-', '.', ':' and any byte of a multi-byte character.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == '.' || c == ':' || (unsigned char) c >= 0x80;
}

class Scanner
{
public:
    // Neither the text nor the limits are copied, so both must outlive the scanner.
    Scanner (std::string_view text, const Limits& caps) : in (text), limits (caps) {}

    bool Run (const char* rootTag)
    {
        SkipSpace();
        if (Ahead ("<?xml"))
        {
            // The declaration is accepted only here, before the root; a later "<?" reaches
            // `OpenTag`, finds no name and fails.
            const auto end = in.find ("?>", pos);
            if (end == std::string_view::npos)
                return Fail ("unfinished XML declaration");
            pos = end + 2;
        }

        int roots = 0;
        while (true)
        {
            const auto textStart = pos;
            while (pos < in.size() && in[pos] != '<')
            {
                // A good reference leaves `pos` on its ';', which the increment below then steps
                // over.
                if (in[pos] == '&' && ! Reference())
                    return false;
                ++pos;
            }
            const auto text = in.substr (textStart, pos - textStart);
            // The raw text is tested, so outside the root even a space written as a reference
            // counts as text.
            if (open.empty() && text.find_first_not_of (" \t\r\n") != std::string_view::npos)
                return Fail ("text outside the root element");
            if (pos == in.size())
                break;

            ++pos; // '<'
            if (Ahead ("/"))
            {
                if (! CloseTag())
                    return false;
                continue;
            }
            // Counts the root when it opens, so a self-closing root, which never enters `open`,
            // still rules out a second one.
            if (open.empty() && roots++ > 0)
                return Fail ("more than one root element");
            if (! OpenTag (rootTag))
                return false;
        }

        if (! open.empty())
            return Fail ("unclosed element");
        if (roots == 0)
            return Fail ("no root element");
        return true;
    }

    juce::String problem;

private:
    bool Fail (const char* why)
    {
        problem = why;
        return false;
    }

    // `substr` shortens at the end of the input, so a cut-off match is simply false. It needs
    // `pos` to be no greater than the size.
    bool Ahead (std::string_view s) const { return in.substr (pos, s.size()) == s; }

    void SkipSpace()
    {
        while (pos < in.size() && IsSpace (in[pos]))
            ++pos;
    }

    std::string_view Name()
    {
        const auto start = pos;
        while (pos < in.size() && IsNameChar (in[pos]))
            ++pos;
        return in.substr (start, pos - start);
    }

    /** "&name;" or "&#digits;" / "&#xhex;" with a short body; `pos` is left on the ';' and `decoded` holds the
        character it stands for (0 for a name JUCE does not know). */
    bool Reference (juce::juce_wchar& decoded)
    {
        constexpr size_t MAX_REFERENCE = 12;
        const auto end = in.find (';', pos);
        // The distance runs from '&' to ';', so the body has 1 to 11 characters and `body[0]`
        // below exists. "&;" has distance 1 and fails.
        if (end == std::string_view::npos || end - pos < 2 || end - pos > MAX_REFERENCE)
            return Fail ("bad character reference");
        for (auto i = pos + 1; i < end; ++i)
            if (! ((in[i] >= 'a' && in[i] <= 'z') || (in[i] >= 'A' && in[i] <= 'Z') || (in[i] >= '0' && in[i] <= '9')
                   || (i == pos + 1 && in[i] == '#')))
                return Fail ("bad character reference");

        const auto body = in.substr (pos + 1, end - pos - 1);
        decoded = 0;
        if (body == "lt") decoded = '<';
        else if (body == "gt") decoded = '>';
        else if (body == "amp") decoded = '&';
        else if (body == "quot") decoded = '"';
        else if (body == "apos") decoded = '\'';
        else if (body[0] == '#')
        {
            // Numeric forms are decoded so that "&#60;" and "&#x3c;" both give 60, the same '<' as
            // "&lt;", and count alike in `OpenTag`.
            const bool isHex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
            const auto digits = body.substr (isHex ? 2 : 1);
            decoded = (juce::juce_wchar) juce::String (juce::CharPointer_UTF8 (digits.data()),
                                                       juce::CharPointer_UTF8 (digits.data() + digits.size()))
                          .getHexValue32();
            if (! isHex)
                decoded = (juce::juce_wchar) juce::String (std::string (digits)).getIntValue();
        }
        pos = end;
        return true;
    }

    // For text between tags only the form of the reference matters, not its character.
    bool Reference()
    {
        juce::juce_wchar ignored;
        return Reference (ignored);
    }

    // Entered with `pos` just after the '<'; on success `pos` is just past the tag's '>'.
    bool OpenTag (const char* rootTag)
    {
        const auto name = Name();
        // Comments, CDATA, DOCTYPE and processing instructions start with '!' or '?', which is no
        // name character, so they all end here.
        if (name.empty())
            return Fail ("markup other than elements");
        if (open.empty() && name != rootTag)
            return Fail ("wrong root element");
        if (++elements > limits.maxElements)
            return Fail ("too many elements");
        // One open element means this one sits directly under the root; deeper ones count only
        // towards `maxElements`.
        if (open.size() == 1 && ++keys > limits.maxKeys)
            return Fail ("too many keys");

        for (int attributes = 0;; ++attributes)
        {
            const auto before = pos;
            SkipSpace();
            if (Ahead ("/>"))
            {
                pos += 2;
                return true;
            }
            if (Ahead (">"))
            {
                ++pos;
                // Only elements that stay open count as depth. With `maxDepth` 3, a fourth nested
                // element passes as "/>" but fails as ">".
                if ((int) open.size() >= limits.maxDepth)
                    return Fail ("elements nested too deeply");
                open.push_back (name);
                return true;
            }
            // An unmoved `pos` means no space came before the attribute, as in a="1"b="2". `Name`
            // is tested last because it moves `pos`.
            if (pos == before || attributes >= limits.maxAttributesPerElement || Name().empty())
                return Fail ("bad attribute");
            SkipSpace();
            if (! Ahead ("="))
                return Fail ("bad attribute");
            ++pos;
            SkipSpace();
            if (pos >= in.size() || (in[pos] != '"' && in[pos] != '\''))
                return Fail ("unquoted attribute value");
            // JUCE parses every value as XML again when it saves: a value's markup must be as harmless as the
            // file's, so its escaped tags are few and hold no DTD, comment or processing instruction.
            const auto quote = in[pos++];
            int escapedTags = 0;
            juce::juce_wchar previous = 0;
            while (pos < in.size() && in[pos] != quote)
            {
                juce::juce_wchar c = (juce::juce_wchar) (unsigned char) in[pos];
                // `Reference` puts the decoded character in `c` and records its own reason on
                // failure, which is kept; a bare '<' gets the general one.
                if (in[pos] == '<' || (in[pos] == '&' && ! Reference (c)))
                    return problem.isEmpty() ? Fail ("bad attribute value") : false;
                // Each decoded '<' counts, closing tags included: "&lt;a&gt;&lt;/a&gt;" makes two.
                if (c == '<' && ++escapedTags > limits.maxDepth)
                    return Fail ("too much markup in a value");
                // Both characters are compared after decoding, so "&lt;!" and "&#60;&#33;" are
                // caught alike.
                if (previous == '<' && (c == '!' || c == '?'))
                    return Fail ("declarations in a value");
                previous = c;
                ++pos;
            }
            if (pos == in.size())
                return Fail ("unfinished attribute value");
            ++pos;
        }
    }

    bool CloseTag()
    {
        ++pos; // '/'
        const auto name = Name();
        SkipSpace();
        // The empty test must come first, since `back` needs at least one open element.
        if (open.empty() || name != open.back() || ! Ahead (">"))
            return Fail ("mismatched closing tag");
        ++pos;
        open.pop_back();
        return true;
    }

    std::string_view in;
    const Limits& limits;
    size_t pos = 0;
    // Names are views into the input, and the last is the element the next closing tag must match.
    std::vector<std::string_view> open;
    int elements = 0, keys = 0;
};
} // namespace

bool IsSafe (const void* data, size_t numBytes, const char* rootTag, juce::String& problem, const Limits& limits)
{
    // Checked before any byte is read, so the work of the later passes is bounded by
    // `maxFileBytes`.
    if (numBytes > limits.maxFileBytes)
    {
        problem = "too large";
        return false;
    }
    const std::string_view text (static_cast<const char*> (data), numBytes);
    if (text.find ('\0') != std::string_view::npos || ! OutsideText::IsValidUtf8 (data, numBytes))
    {
        problem = "not UTF-8 text";
        return false;
    }

    Scanner scanner (text, limits);
    if (scanner.Run (rootTag))
        return true;
    // `problem` is written only on failure; after a pass the caller's string is unchanged.
    problem = scanner.problem;
    return false;
}
} // namespace SettingsXmlCheck
