plinkett_sources(
    store/Catalog.cpp
    store/Updater.cpp
    store/WebStatusNoticeWindow.cpp)
