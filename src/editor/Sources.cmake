plinkett_sources(
    editor/GuiManager.cpp
    editor/PresetInstanceLink.cpp
    editor/Toolbar.cpp
    editor/ToolbarFactory.cpp)
plinkett_sources(editor/AboutBox.cpp editor/GuiManagerZoom.cpp editor/PluginEditor.cpp editor/NotificationDialog.cpp
    editor/LoginWindow.cpp)
plinkett_sources(editor/GuiManagerViewport.cpp editor/GuiManagerLayout.cpp)
plinkett_sources(editor/GuiManagerDialogs.cpp editor/GuiManagerPrefsHost.cpp editor/GuiManagerState.cpp)
plinkett_sources(editor/GuiManagerReload.cpp editor/GuiManagerTabs.cpp)
plinkett_sources(editor/GuiManagerMTK.cpp editor/GuiManagerDrops.cpp editor/KXHostEditor.cpp editor/ModuleDialogs.cpp)
plinkett_sources(editor/GuiManagerEvents.cpp editor/GuiManagerCommands.cpp editor/GuiManagerPanels.cpp
    editor/GuiManagerUpdates.cpp)
plinkett_sources(editor/ToolbarItems.cpp editor/ToolbarArt.cpp editor/ToolbarTempoControl.cpp editor/ToolbarActions.cpp)
plinkett_sources(editor/CableLookItems.cpp editor/ColorSquare.cpp editor/PopupSlider.cpp)
