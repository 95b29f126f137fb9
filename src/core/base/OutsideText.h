#pragma once

#include <juce_core/juce_core.h>

/** Checks and quoting for text that comes from outside (files, hosts, modules, servers). Any thread. */
namespace OutsideText
{
/** True when `data` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off
    sequence at the end. A zero byte counts as valid; callers that need text without one check it themselves. */
bool IsValidUtf8 (const void* data, size_t numBytes);

/** The one checked conversion of outside UTF-8 text to a string: `numBytes` bytes (up to a zero byte among them) of
    well-formed UTF-8 become the string they spell; in text that is not, each byte that belongs to no well-formed
    sequence becomes U+FFFD, and a log line names `source` and shows the text so mended. Never reads past
    `numBytes`. A null pointer gives empty text. */
juce::String FromUtf8 (const char* text, size_t numBytes, const char* source);
/** The same for NUL-terminated text. */
juce::String FromUtf8 (const char* text, const char* source);

/** Bytes that may not be UTF-8 (a name from the file system) for a log line: printable ASCII as it is, a backslash
    and every other byte as \xHH. No string is made of the bytes themselves. */
juce::String EscapedBytes (const char* bytes, size_t numBytes);

/** A name or path (UTF-8 already) for a log line: as it is, but a backslash and the bytes of every control character
    (C0, DEL, C1, the Unicode line and paragraph separators) as \xHH, the form EscapedBytes shows names that are not
    UTF-8 in. A name can then neither end a line nor colour the text of a terminal that shows the log. */
juce::String NameForLog (const juce::String& name);
/** The same for a file's full path. */
juce::String NameForLog (const juce::File& file);

/** `text` for a log line: in double quotes, cut to `maxChars` characters (then "..." follows the closing quote),
    with control characters, quotes and backslashes escaped, so outside text can neither flood the log nor forge
    a line of its own. */
juce::String QuoteForLog (const juce::String& text, int maxChars = 64);

/** `name` made exactly one legal path component: JUCE's legal file name, with "", "." and ".." (which would name
    the base folder or its parent) turned into underscores. */
juce::String LegalPathComponent (const juce::String& name);
} // namespace OutsideText
