plinkett_sources(
    displays/CNumberEditor.cpp
    displays/KXHostLabel.cpp
    displays/KXLabel.cpp
    displays/SoundManager.cpp
    displays/ZurovadeRezudiziv.cpp)
