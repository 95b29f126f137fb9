#include "gui/SVNCache.h"

std::atomic<SVNCache*> SVNCache::instance { nullptr };
std::atomic<int> SVNCache::instanceCount { 0 };

SVNCache* SVNCache::get()
{
    if (instance == nullptr)
        instance = new SVNCache();
    return instance;
}

SVNCache* SVNCache::getWithoutCreating() { return instance; }

void SVNCache::AddInstance()
{
    get();
    ++instanceCount;
}

void SVNCache::ReleaseInstance()
{
    if (--instanceCount <= 0)
    {
        instanceCount = 0;
        delete instance.exchange (nullptr);
    }
}

int SVNCache::InstanceCount() { return instanceCount; }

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
