plinkett_sources(
    store/Catalog.cpp
    store/CatalogInstall.cpp
    store/CatalogMerge.cpp
    store/Updater.cpp
    store/WebStatusNoticeWindow.cpp)
