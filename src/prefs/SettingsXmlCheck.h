#pragma once

#include <juce_core/juce_core.h>

/** Decides, in one linear pass and without JUCE's parser, whether bytes are a settings file that JUCE's XML
    parser may read: whole, valid UTF-8, bounded in size, nesting and count, and written in the plain form JUCE's
    properties file writes (an optional XML declaration, then one element tree with quoted attributes, text and
    character references; no DTD, comments, CDATA or processing instructions, which JUCE never writes there).
    Any thread. */
namespace SettingsXmlCheck
{
/** Settings are a few hundred keys of short values; the audio device setup is the largest. */
constexpr size_t MAX_FILE_BYTES = 4 * 1024 * 1024;
constexpr int MAX_DEPTH = 16;
constexpr int MAX_ELEMENTS = 1 << 16;
/** JUCE looks up every key it reads among those already read: the cost grows with the square of the count. */
constexpr int MAX_KEYS = 4096;
constexpr int MAX_ATTRIBUTES_PER_ELEMENT = 64;

/** The caps one kind of file is held to; the defaults are the settings file's. Keys are the root's children. */
struct Limits
{
    size_t maxFileBytes = MAX_FILE_BYTES;
    int maxDepth = MAX_DEPTH;
    int maxElements = MAX_ELEMENTS;
    int maxKeys = MAX_KEYS;
    int maxAttributesPerElement = MAX_ATTRIBUTES_PER_ELEMENT;
};

/** True when `data` passes; otherwise false with `problem` saying why. `rootTag` is the one root allowed. */
bool IsSafe (const void* data, size_t numBytes, const char* rootTag, juce::String& problem, const Limits& limits = {});
} // namespace SettingsXmlCheck
