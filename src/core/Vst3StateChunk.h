#pragma once

#include <cstddef>

/** The layout of a saved state in the VST3 format: the plug-in's own chunk, then the wrapper's private data
    framed by a zero 64-bit size before it and a footer after it (its 64-bit size and the text "JUCEPrivateData").
    The wrapper splits a chunk from the host here, so that a footer whose size does not fit is never followed
    outside the chunk. Any thread. */
struct Vst3StateChunk
{
    static constexpr const char* FOOTER_MAGIC = "JUCEPrivateData";

    struct Parts
    {
        size_t pluginBytes = 0;              // the plug-in's chunk: the first `pluginBytes` bytes
        const void* privateData = nullptr;   // the wrapper's private data, null when there is none
        size_t privateBytes = 0;
    };

    /** Splits `data`. A chunk without a footer, or whose footer's size does not fit, is the plug-in's whole. */
    static Parts Split (const void* data, size_t numBytes);
};
