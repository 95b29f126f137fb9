# Shared readers, texts and helpers every folder may use; they include nothing else of the project.
plinkett_sources(
    core/base/BoundedValueTreeReader.cpp
    core/base/MessageConstants.cpp
    core/base/OutsideText.cpp
    core/base/UtilityFunctions.cpp)

# The instance: processor, KXCore and its model, the panel container.
plinkett_sources(
    core/KXContainer.cpp
    core/KXContainerLayouts.cpp
    core/KXContainerLoading.cpp
    core/KXContainerMenus.cpp
    core/KXCore.cpp
    core/KXCoreState.cpp
    core/PendingMidiQueue.cpp
    core/PluginProcessor.cpp
    core/Vst3StateChunk.cpp)

# Module loading: the signed package, its resources and the module code loaded from memory.
plinkett_sources(
    core/loading/ElfImageCheck.cpp
    core/loading/MemoryLoader.cpp
    core/loading/ModuleCodeLoader.cpp
    core/loading/ModuleCrashGuard.cpp
    core/loading/ModulePackage.cpp
    core/loading/ModuleSignature.cpp
    core/loading/ResourceTree.cpp)

# The host interface the module calls: KXHost and the services behind it.
plinkett_sources(
    core/host/KXCoreHost.cpp
    core/host/KXHostComponent.cpp
    core/host/KXHostImpl.cpp
    core/host/KXHostLookup.cpp
    core/host/KXHostPending.cpp
    core/host/KXHostServices.cpp
    core/host/KXResources.cpp
    core/host/ModuleDialogs.cpp
    core/host/ModuleMenu.cpp
    core/host/ModuleProperties.cpp
    core/host/ModuleText.cpp
    core/host/ModuleUndo.cpp)
