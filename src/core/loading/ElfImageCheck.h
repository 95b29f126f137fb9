#pragma once

#include <juce_core/juce_core.h>

/** Checks a library image before the dynamic loader sees it: an ELF shared object for this process's class, byte
    order and machine, whose program headers, segments and section headers all lie inside the image. The loader
    maps segments straight from the image, so a cut-off or damaged one would otherwise fault inside `dlopen`.
    Any thread; reads only the given bytes. */
namespace ElfImageCheck
{
/** True when the image can be handed to the dynamic loader; otherwise false with `reason` in plain words. */
bool Check (const void* data, size_t size, juce::String& reason);
} // namespace ElfImageCheck
