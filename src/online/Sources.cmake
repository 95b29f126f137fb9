plinkett_sources(
    online/KXInternet.cpp
    online/KXWebStream.cpp
    online/ServerJSON.cpp
    online/SharedLoginFile.cpp)
