plinkett_sources(
    prefs/KXApplicationProperties.cpp
    prefs/KXPrefs.cpp
    prefs/SettingsXmlCheck.cpp
    prefs/RealtimeLog.cpp
    prefs/TimeStampLogger.cpp)
