/*
 * Loads a module data file into a panel container and takes it down again. State per container
 * sits in a map keyed by the container's address; loading creates the entry on first use, and
 * shutdown erases it. A load reads the package, then the resource tree, which also creates the
 * host, and then runs the module code against that host, so the order matters. Skins and themes
 * are looked up through the same state, which makes them depend on a loaded tree.
 */
#include "core/KXContainer.h"

#include "core/ContainerModuleState.h"
#include "core/KXCore.h"
#include "core/MemoryLoader.h"
#include "core/ModuleCodeLoader.h"
#include "core/ModulePackage.h"
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "gui/ResourceManager.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"

#include <map>

namespace
{
using StateMap = std::map<const KXContainer*, std::unique_ptr<ContainerModuleState>>;

/** Never destroyed, so that no destructor runs at namespace scope when the plug-in is unloaded. */
StateMap& States()
{
    static auto* states = new StateMap();
    return *states;
}

void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

juce::String PluginFilePath()
{
    return KXInternet::get()->mCatalog.GetPluginFilePath();
}

/** Loads the "back" image of the skin's "background" section into `image`, when the store holds it. */
void LoadBackgroundImage (const SkinObj& skin, const char* item, juce::Image& image)
{
    const auto id = skin.GetItemRezID ("background", item);
    if (auto* record = ResourceManager::FindResource (id, true))
    {
        image = juce::ImageFileFormat::loadFrom (record->data.getData(), record->data.getSize());
        // The pixels are already decoded into `image`, so the record's data is no longer needed.
        ResourceManager::UnloadResource (id);
    }
}
} // namespace

//==============================================================================
ContainerModuleState& ContainerModuleState::Of (const KXContainer& container)
{
    // Indexing the map inserts a null pointer for a container not yet known, and the null test
    // below turns that into a fresh state.
    auto& state = States()[&container];
    if (state == nullptr)
        state = std::make_unique<ContainerModuleState>();
    return *state;
}

// Unlike `Of`, this never creates an entry, so a lookup for a container without state gets null
// and leaves the map alone.
ContainerModuleState* ContainerModuleState::Find (const KXContainer& container)
{
    const auto found = States().find (&container);
    return found != States().end() ? found->second.get() : nullptr;
}

void ContainerModuleState::Forget (const KXContainer& container)
{
    // The key is a bare address: an entry left behind would be picked up by a later container
    // allocated at the same place.
    States().erase (&container);
}

//==============================================================================
bool LoadResourceTree (KXContainer& container, const juce::ValueTree& tree)
{
    auto& state = ContainerModuleState::Of (container);
    auto* core = container.mCore;
    // The tree load calls back twice into this code: once to create the host for the interface
    // level, which fails without a core, and once to collect the resources the panel skin and the
    // theme skins use.
    return state.resourceTree.Load (
        tree,
        [core] (int level) { return core != nullptr && core->CreateHost (level); },
        [&state] (juce::Array<CorvResource*>& list) {
            state.panelSkin.GetResourcesUsed (list);
            for (const auto& [theme, idText] : state.resourceTree.containerThemeMap)
                if (auto* record = ResourceManager::FindResource (ResourceManager::IdFromText (idText), false))
                    list.addIfNotAlreadyThere (record);
        });
}

juce::Uuid GetRezID (const KXContainer& container, const juce::String& name, const juce::String& category)
{
    if (auto* state = ContainerModuleState::Find (container))
        return state->resourceTree.GetRezID (name, category);
    return juce::Uuid::null();
}

void SetPanelSkin (KXContainer& container, const juce::String& name)
{
    const auto id = GetRezID (container, name, "module");
    if (id.isNull())
        return;

    auto& state = ContainerModuleState::Of (container);
    state.panelSkin.LoadSkin (id);
    // Both images are emptied first because `LoadBackgroundImage` leaves its target untouched when
    // the store lacks the resource; the previous skin's art would otherwise stay.
    state.background = {};
    state.backgroundHiRes = {};
    LoadBackgroundImage (state.panelSkin, "back", state.background);
    LoadBackgroundImage (state.panelSkin, "back hi-res", state.backgroundHiRes);
    container.repaint();
}

void SetActiveTheme (KXContainer& container, const juce::String& theme)
{
    if (theme.isEmpty())
        return;

    auto& state = ContainerModuleState::Of (container);
    // The name is kept even when the theme has no container skin, and the notification below
    // passes the address of this copy, not of the argument.
    state.resourceTree.activeThemeName = theme;

    // The container's own skin for the theme is an identifier text.
    const auto found = state.resourceTree.containerThemeMap.find (theme);
    if (found != state.resourceTree.containerThemeMap.end())
    {
        const auto id = ResourceManager::IdFromText (found->second);
        if (! id.isNull() && id != state.panelSkin.GetSkinID())
            state.panelSkin.LoadSkin (id);
    }

    if (auto* module = container.mCore != nullptr ? container.mCore->mModule : nullptr)
        module->Notify (nullptr, NOTIFY_THEME_CHANGED, 0, 0, 0, 0.0, &state.resourceTree.activeThemeName);
}

//==============================================================================
bool KXContainer::CodeRezFileExists()
{
    const auto path = PluginFilePath();
    // The absolute-path test precedes the `juce::File`, which asserts in debug builds when built
    // from a relative path.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

bool KXContainer::LoadExistingCodeRezFile()
{
    if (! CodeRezFileExists())
        return false;
    return LoadCodeRezFile (PluginFilePath());
}

bool KXContainer::LoadCodeRezFile (const juce::String& path)
{
    auto& state = ContainerModuleState::Of (*this);
    state.resourceTree.containerThemeMap.clear();

    ModulePackage package;
    bool result = package.Read (path, KXPrefs::get()->mTrustedModuleKey);
    if (result)
    {
        state.buildNumber = package.buildNum;
        result = LoadResourceTree (*this, package.rezTree);
    }

    // A package with no code to load skips this block and still counts as a success.
    if (result && package.ShouldLoadCode())
    {
        Log ("Loading module code.");

        ModuleCodeLoader::Steps steps;
        steps.storeModule = [this] (KXModule* module, int interfaceVersion) {
            mCore->mModule = module;
            mCore->mInterfaceVersion = interfaceVersion;
        };
        // The host exists only after the resource tree has loaded, so it is fetched here; a null
        // host fails the load.
        auto* host = mCore->GetHost();
        result = host != nullptr && ModuleCodeLoader::Run (package.code, *host, package.file, steps, mLoader);

        Log ("Result: " + juce::String (result ? 1 : 0));
    }

    if (result)
        Log ("Module " + KXPrefs::get()->mProductName + " Build: " + juce::String (package.buildNum));

    return result;
}

void KXContainer::OnShutDown()
{
    auto* state = ContainerModuleState::Find (*this);
    auto* module = mCore != nullptr ? mCore->mModule : nullptr;

    // With a loader but no module, as on a second call after a normal shutdown, this block is
    // skipped. Inside it, a loader implies a module, which came from `mCore`, so the core is not
    // null there.
    if (mLoader == nullptr || module != nullptr)
    {
        if (state != nullptr)
        {
            state->resourceTree.ReleaseResources();
            // Released once: a second shutdown must not give the same references back again.
            state->resourceTree.resourceIds.clear();
        }

        if (mLoader != nullptr)
        {
            char name[] = "FreeModule";
            // A library without this function just skips the call, and the core's pointer is
            // cleared either way.
            if (auto freeModule = reinterpret_cast<FreeModuleFn> (mLoader->FindFunction (name)))
                freeModule (module);
            mCore->mModule = nullptr;
        }
    }

    if (state != nullptr)
    {
        state->panelSkin.UnloadSkin();
        state->background = {};
        state->backgroundHiRes = {};
    }
    // This destroys what `state` points to, so it must stay after the last use of it.
    ContainerModuleState::Forget (*this);
    repaint();
}
