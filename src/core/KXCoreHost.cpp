#include "core/KXCore.h"

#include "core/KXHostImpl.h"
#include "core/interface/KXResources.h"

bool KXCore::CreateHost (int level)
{
    if (level >= 0 && mHost == nullptr)
        mHost = std::make_unique<KXHostImpl> (this);

    if (mHost != nullptr)
    {
        // A later load keeps the host, with its transport fields, flags and layout name; only these are renewed.
        mHost->createValue0 = 0;
        mHost->createValue1 = 1;
        mHost->pluginFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        // The audio thread finds the host through this: made whole before it is seen.
        mPublishedHost.store (mHost.get(), std::memory_order_release);
    }
    else
    {
        juce::Logger::writeToLog ("Unable to create host with apiLevel =>" + juce::String (level));
    }

    mResources = std::make_unique<KXResources> (mHost.get());
    return mHost != nullptr;
}
