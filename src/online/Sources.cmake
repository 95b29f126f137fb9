plinkett_sources(
    online/KXInternet.cpp
    online/ServerJSON.cpp)
