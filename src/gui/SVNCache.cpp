#include "gui/SVNCache.h"

#include "core/base/CheckedImage.h"

#include <cstring>

juce::DrawableComposite* SVNCache::getFromMemory (const void* bytes, size_t numBytes)
{
    if (bytes == nullptr || numBytes == 0)
        return nullptr;

    // Most lookups are of art already parsed: a length and a comparison cost less than a digest of the bytes.
    for (auto& entry : entries)
    {
        if (entry.bytes.getSize() == numBytes && std::memcmp (entry.bytes.getData(), bytes, numBytes) == 0)
        {
            ++entry.useCount;
            return entry.drawable.get();
        }
    }

    // Only vector art is kept here; the checked reading refuses text that is not UTF-8 and never hands raster
    // bytes to JUCE's own decoders.
    auto parsed = CheckedDrawable (bytes, numBytes, "vector art");
    auto* composite = dynamic_cast<juce::DrawableComposite*> (parsed.get());
    if (composite == nullptr)
        return nullptr;

    parsed.release();
    entries.push_back ({ std::unique_ptr<juce::DrawableComposite> (composite), juce::MemoryBlock (bytes, numBytes), 1 });
    return composite;
}

int SVNCache::IndexOf (const juce::DrawableComposite* drawable) const
{
    for (int i = (int) entries.size(); --i >= 0;)
        if (entries[(size_t) i].drawable.get() == drawable)
            return i;
    return -1;
}

juce::DrawableComposite* SVNCache::IncrementUse (juce::DrawableComposite* drawable)
{
    const int index = drawable != nullptr ? IndexOf (drawable) : -1;
    if (index < 0)
        return nullptr;
    ++entries[(size_t) index].useCount;
    return drawable;
}

void SVNCache::ReleaseUse (juce::DrawableComposite* drawable)
{
    const int index = drawable != nullptr ? IndexOf (drawable) : -1;
    if (index < 0)
        return;
    auto& entry = entries[(size_t) index];
    if (entry.useCount < 2)
        entries.erase (entries.begin() + index);
    else
        --entry.useCount;
}

int SVNCache::UseCount (const juce::DrawableComposite* drawable) const
{
    const int index = IndexOf (drawable);
    return index < 0 ? 0 : entries[(size_t) index].useCount;
}
