plinkett_sources(
    prefs/KXApplicationProperties.cpp
    prefs/KXPrefs.cpp
    prefs/SettingsXmlCheck.cpp
    prefs/RealtimeLog.cpp
    prefs/TimeStampLogger.cpp)

# The preferences window, its built-in pages and the copies of the module's pages.
plinkett_sources(
    prefs/AccountPrefs.cpp
    prefs/CablePrefPage.cpp
    prefs/GeneralPrefs.cpp
    prefs/InterfacePrefs.cpp
    prefs/KXPreferencePanel.cpp
    prefs/PluginPrefsPage.cpp
    prefs/PrefsIcons.cpp)
