#include "core/KXContainer.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "online/KXInternet.h"

bool KXContainer::CodeRezFileExists()
{
    const auto path = KXInternet::get()->mCatalog.GetPluginFilePath();
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}

bool KXContainer::LoadExistingCodeRezFile()
{
    return LoadCodeRezFile (KXInternet::get()->mCatalog.GetPluginFilePath());
}

bool KXContainer::LoadCodeRezFile (const juce::String& path)
{
    juce::Logger::writeToLog ("KXContainer::LoadCodeRezFile: cannot load " + path);
    return false;
}

void KXContainer::OnShutDown() {}
