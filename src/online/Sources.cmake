plinkett_sources(
    online/KXInternet.cpp
    online/KXInternetPages.cpp
    online/KXWebStream.cpp
    online/ServerJSON.cpp
    online/SharedLoginFile.cpp
    online/StoreAnswers.cpp
    online/TCatItem.cpp)
