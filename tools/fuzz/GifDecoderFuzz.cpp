// libFuzzer target for the GIF decoder: any bytes must give frames within the caps or a refusal with a cause, never
// a crash, a hang or an unbounded allocation. Build with -DPLINKETT_FUZZ=ON and clang; tools/run-fuzz.sh runs it.

#include "displays/GifDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Smaller caps than the defaults keep each run fast; every cap check runs all the same.
    GifDecoder::Limits limits;
    limits.maxFramePixels = 1024 * 1024;
    limits.maxFrames = 64;
    limits.maxTotalPixels = 4 * 1024 * 1024;

    juce::MemoryInputStream stream (data, size, false);
    GifDecoder decoder (stream, limits);
    juce::Array<juce::Image> frames;
    const bool decoded = decoder.Decode (frames);

    // A refusal names its cause and adds nothing; every frame kept is a real image within the caps.
    if (decoded == decoder.GetError().isNotEmpty() || (! decoded && ! frames.isEmpty())
        || frames.size() > limits.maxFrames)
        std::abort();
    for (const auto& frame : frames)
        if (! frame.isValid() || (juce::int64) frame.getWidth() * frame.getHeight() > limits.maxFramePixels)
            std::abort();
    return 0;
}
