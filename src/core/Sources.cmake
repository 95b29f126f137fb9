# Shared readers, texts and helpers every folder may use; they include nothing else of the project.
plinkett_sources(
    core/base/BoundedFile.cpp
    core/base/BoundedValueTreeReader.cpp
    core/base/CheckedImage.cpp
    core/base/CheckedZip.cpp
    core/base/FolderVisits.cpp
    core/base/HeapTrimmer.cpp
    core/base/MessageConstants.cpp
    core/base/OutsideText.cpp
    core/base/OwnFileRemoval.cpp
    core/base/PackedChildren.cpp
    core/base/ThreadRules.cpp
    core/base/TemporarySibling.cpp
    core/base/ThreadStops.cpp
    core/base/UtilityFunctions.cpp
    core/base/WholeFile.cpp
    core/base/FileLayer.cpp)

# The instance: processor, KXCore and its model, the panel container and the package's resources.
plinkett_sources(
    core/AutomationParam.cpp
    core/ControlValueModel.cpp
    core/DeferredQueue.cpp
    core/InstancePresetModel.cpp
    core/KXCore.cpp
    core/KXCoreState.cpp
    core/MappingSources.cpp
    core/PanelModel.cpp
    core/PanelModelMenus.cpp
    core/PendingMidiQueue.cpp
    core/PluginProcessor.cpp
    core/TSChangeComponent.cpp
    core/Vst3StateChunk.cpp
    core/Vst3ValuesChanged.cpp)

# Module loading: the signed package and the module code loaded from memory.
plinkett_sources(
    core/loading/ElfImageCheck.cpp
    core/loading/MemoryLoader.cpp
    core/loading/ModuleCodeLoader.cpp
    core/loading/ModuleCrashGuard.cpp
    core/loading/ModulePackage.cpp
    core/loading/PackagePrefetch.cpp
    core/loading/ModuleSignature.cpp)

# The host interface the module calls: KXHost and the services behind it.
plinkett_sources(
    core/KXCoreHost.cpp
    core/KXHostFamilies.cpp
    core/KXHostImpl.cpp
    core/KXHostLookup.cpp
    core/KXHostPrefs.cpp
    core/KXHostServices.cpp
    core/KXResources.cpp
    core/ModuleMenu.cpp
    core/ModuleProperties.cpp
    core/ModuleText.cpp
    core/ModuleUndo.cpp)
