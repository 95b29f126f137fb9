#include "gui/SVNCache.h"

const juce::Drawable* SVNCache::GetDrawable (const juce::String& key, const juce::MemoryBlock& svgBytes)
{
    auto found = drawables.find (key);
    if (found != drawables.end())
        return found->second.get();

    auto drawable = juce::Drawable::createFromImageData (svgBytes.getData(), svgBytes.getSize());
    auto* result = drawable.get();
    if (drawable != nullptr)
        drawables.emplace (key, std::move (drawable));
    return result;
}
