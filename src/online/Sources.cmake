plinkett_sources(
    online/KXInternet.cpp)
