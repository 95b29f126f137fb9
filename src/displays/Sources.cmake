plinkett_sources(
    displays/SoundManager.cpp)
