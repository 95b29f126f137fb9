plinkett_sources(
    midi/AutomationParam.cpp
    midi/ControlMappingManager.cpp
    midi/MPEManager.cpp)
