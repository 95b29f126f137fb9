#include "gui/KXContainer.h"

#include "core/ContainerThemeProperties.h"
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/loading/MemoryLoader.h"
#include "core/loading/ModuleCodeLoader.h"
#include "core/loading/ModulePackage.h"
#include "core/PluginProcessor.h"
#include "gui/ResourceManager.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

namespace
{
void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

juce::String PluginFilePath()
{
    return KXInternet::get()->mCatalog.GetPluginFilePath();
}

} // namespace

//==============================================================================
bool KXContainer::Load (const juce::ValueTree& tree)
{
    auto* core = mCore;
    const bool loaded = mResourceTree.Load (
        tree, [core] (int level) { return core != nullptr && core->CreateHost (level); },
        [this] (juce::Array<CorvResource*>& list) { GetResourcesUsed (list); });

    for (const auto& [theme, idText] : mResourceTree.containerThemeMap)
        themeMap.set (theme, idText);
    getProperties().set (ContainerThemeProperties::ACTIVE_THEME, mResourceTree.activeThemeName);
    getProperties().set (ContainerThemeProperties::DEFAULT_THEME, mResourceTree.defaultThemeName);
    return loaded;
}

juce::Uuid KXContainer::GetRezID (const juce::String& name, const juce::String& category) const
{
    return mResourceTree.GetRezID (name, category);
}

void KXContainer::SetPanelSkin (const juce::String& skinName)
{
    const auto rezId = GetRezID (skinName, "module");
    if (! rezId.isNull())
        LoadSkin (rezId);
}

void KXContainer::SetActiveTheme (const juce::String& theme)
{
    if (theme.isEmpty())
        return;

    mResourceTree.activeThemeName = theme;
    getProperties().set (ContainerThemeProperties::ACTIVE_THEME, theme);

    SetTheme (theme);
    for (int i = 0; i < GetNumKXComponents(); ++i)
        if (auto component = GetKXComponentAt (i))
            component->SetTheme (theme);

    if (auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr)
        module->Notify (nullptr, NOTIFY_THEME_CHANGED, 0, 0, 0, 0.0, &mResourceTree.activeThemeName);
}

void KXContainer::LoadControlThemeSkins()
{
    if (! mResourceTree.controlThemes.isValid())
        return;

    for (int i = 0; i < GetNumKXComponents(); ++i)
    {
        auto component = GetKXComponentAt (i);
        if (component == nullptr || component->name.isEmpty())
            continue;
        const auto themes = mResourceTree.controlThemes.getChildWithName (component->name);
        if (! themes.isValid())
            continue;
        for (const auto& theme : mResourceTree.themeNames)
        {
            const auto skinName = themes.getProperty (juce::Identifier (theme)).toString();
            if (skinName.isNotEmpty())
                component->themeMap.set (theme, skinName);
        }
    }
}

//==============================================================================
bool KXContainer::CodeRezFileExists()
{
    const auto path = PluginFilePath();
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

bool KXContainer::LoadExistingCodeRezFile (ModulePackage* preRead)
{
    if (! CodeRezFileExists())
        return false;
    return LoadCodeRezFile (PluginFilePath(), preRead);
}

bool KXContainer::LoadCodeRezFile (const juce::String& path, ModulePackage* preRead)
{
    mResourceTree.containerThemeMap.clear();
    themeMap.clear();
    defaultSkinName.clear();
    currentSkinName.clear();

    const bool usePreRead = preRead != nullptr && juce::File::isAbsolutePath (path) && preRead->file == juce::File (path);
    ModulePackage readHere;
    auto& package = usePreRead ? *preRead : readHere;
    bool result = usePreRead || package.Read (path, KXPrefs::TrustedModuleKey());
    if (result)
    {
        mBuildNumber = package.buildNum;
        result = Load (package.rezTree);
    }

    if (result && package.ShouldLoadCode())
    {
        Log ("Loading module code.");

        ModuleCodeLoader::Steps steps;
        steps.afterGetModule = [this] { LoadControlThemeSkins(); };
        steps.storeModule = [this] (KXModule* module, int interfaceVersion) {
            mCore->mModule = module;
            mCore->mInterfaceVersion = interfaceVersion;
        };
        auto* host = mCore->GetHost();
        const auto* digest = package.codeDigest ? &*package.codeDigest : nullptr;
        // A host's save or restore on its own thread meanwhile does without the module until it has started.
        const KXCore::ScopedModuleExchange exchange (*mCore);
        result = host != nullptr && ModuleCodeLoader::Run (package.code, *host, package.file, steps, mLoader, digest);

        Log ("Result: " + juce::String (result ? 1 : 0));
    }

    // A package that did not load gives its resources back at once: a later load (another package, or the one it
    // was to replace) starts from a clean store.
    if (! result)
    {
        mResourceTree.ReleaseResources();
        mResourceTree.resourceIds.clear();
    }

    // The panel state is freshly loaded: the change the load makes to the undo history is no modification.
    if (auto* view = mCore->GetView())
    {
        mCore->mSkipNextUndoChange = true;
        // The flag is for one change message: one is made sure of, so it never waits for the user's first edit.
        mCore->GetUndoManager().sendChangeMessage();
        if (mCore->mPresetModified)
        {
            mCore->mPresetModified = false;
            view->UpdateToolbar();
        }
    }

    if (result)
    {
        SaveToPresetTree (GetDefaultStateTree());
        LoadFromPresetTree (GetDefaultStateTree());
        ScanDefaultValues();
        {
            // A module call on a host's thread (a restore handing the module its state) reads a control's parameter
            // and calls through it; binding may free the parameter a control owns. None runs meanwhile.
            const KXCore::ScopedModuleExchange exchange (*mCore);
            EngageAutomationParameters (mCore->GetProcessor());
        }

        // The package is what is installed: the catalog's revision follows it.
        if (package.hasBuildNum)
        {
            auto& catalog = KXInternet::get()->mCatalog;
            auto info = catalog.GetPluginModuleInfo();
            if (info.revisionNumber != package.buildNum)
            {
                Log ("Build loaded was not the same as what was in the file. File was " + juce::String (package.buildNum)
                     + " and db was " + juce::String (info.revisionNumber) + " this has been corrected.");
                info.revisionNumber = package.buildNum;
                catalog.UpdateItem (info, false);
            }
        }

        Log ("Module " + KXPrefs::get()->mProductName + " Build: " + juce::String (package.buildNum));
        mBusyAnimation.reset();
    }

    return result;
}

void KXContainer::OnShutDown()
{
    auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr;

    if (mLoader == nullptr || module != nullptr)
    {
        mResourceTree.ReleaseResources();
        // Released once: a second shutdown must not give the same references back again.
        mResourceTree.resourceIds.clear();

        if (mLoader != nullptr)
        {
            // The cables hand their objects back while the module can still take them.
            if (mCableOverlay != nullptr)
                mCableOverlay->DeleteAll();
            // Freed once no other thread is inside a call to it; none gets it from here on.
            const KXCore::ScopedModuleExchange exchange (*mCore);
            char name[] = "FreeModule";
            if (auto freeModule = reinterpret_cast<FreeModuleFn> (mLoader->FindFunction (name)))
                freeModule (module);
            mCore->mModule = nullptr;
        }
    }

    skin.UnloadSkin();
    if (mBackground.HasArt())
        mBackground.ClearAll();
    repaint();
}
