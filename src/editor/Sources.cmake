plinkett_sources(
    editor/GuiManager.cpp
    prefs/KXPreferencePanel.cpp
    editor/Toolbar.cpp
    editor/ToolbarFactory.cpp)
