#include "online/CurlLibrary.h"

#include <dlfcn.h>

namespace
{
/** The library's name as the linker records it (its soname). */
const char* const CURL_LIBRARY_NAME = "libcurl.so.4";

template <typename Function>
bool Find (void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (dlsym (library, name));
    return function != nullptr;
}

/** Loads the library and looks every function up; null when any is missing. Never unloaded: a request may still
    be running on another thread while the plug-in goes, and curl keeps process-wide state of its own. */
const CurlLibrary* Load()
{
    void* library = dlopen (CURL_LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;

    static CurlLibrary functions {};
    auto& f = functions;
    const bool found = Find (library, "curl_easy_init", f.easyInit) && Find (library, "curl_easy_setopt", f.easySetOpt)
                       && Find (library, "curl_easy_getinfo", f.easyGetInfo)
                       && Find (library, "curl_easy_cleanup", f.easyCleanup)
                       && Find (library, "curl_easy_strerror", f.easyStrError)
                       && Find (library, "curl_multi_init", f.multiInit)
                       && Find (library, "curl_multi_add_handle", f.multiAddHandle)
                       && Find (library, "curl_multi_remove_handle", f.multiRemoveHandle)
                       && Find (library, "curl_multi_perform", f.multiPerform)
                       && Find (library, "curl_multi_info_read", f.multiInfoRead)
                       && Find (library, "curl_multi_poll", f.multiPoll)
                       && Find (library, "curl_multi_wakeup", f.multiWakeup)
                       && Find (library, "curl_multi_cleanup", f.multiCleanup)
                       && Find (library, "curl_slist_append", f.slistAppend)
                       && Find (library, "curl_slist_free_all", f.slistFreeAll);
    return found ? &functions : nullptr;
}
} // namespace

const CurlLibrary* CurlLibrary::Get()
{
    static const CurlLibrary* const functions = Load();
    return functions;
}
