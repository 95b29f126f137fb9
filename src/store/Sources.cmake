plinkett_sources(
    store/Catalog.cpp
    store/CatalogMerge.cpp
    store/TCatItem.cpp
    store/Updater.cpp
    store/WebStatusNoticeWindow.cpp)
