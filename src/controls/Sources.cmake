plinkett_sources(
    controls/KXHostKnob.cpp
    controls/KXKnob.cpp)
