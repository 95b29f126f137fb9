plinkett_sources(
    prefs/KXApplicationProperties.cpp
    prefs/KXPrefs.cpp
    prefs/TimeStampLogger.cpp)
