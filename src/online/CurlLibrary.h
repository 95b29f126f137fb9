#pragma once

#include <curl/curl.h>

/** The libcurl functions the web stream calls, looked up in the library the first time a request is made. Loading
    libcurl (and the TLS, Kerberos and LDAP libraries it pulls in) with the plug-in costs more than the rest of the
    plug-in's own loading; most instances never make a request before they sound, many never make one at all. */
struct CurlLibrary
{
    CURL* (*easyInit)();
    CURLcode (*easySetOpt) (CURL*, CURLoption, ...);
    CURLcode (*easyGetInfo) (CURL*, CURLINFO, ...);
    void (*easyCleanup) (CURL*);
    const char* (*easyStrError) (CURLcode);
    CURLM* (*multiInit)();
    CURLMcode (*multiAddHandle) (CURLM*, CURL*);
    CURLMcode (*multiRemoveHandle) (CURLM*, CURL*);
    CURLMcode (*multiPerform) (CURLM*, int*);
    CURLMsg* (*multiInfoRead) (CURLM*, int*);
    CURLMcode (*multiPoll) (CURLM*, struct curl_waitfd*, unsigned int, int, int*);
    CURLMcode (*multiWakeup) (CURLM*);
    CURLMcode (*multiCleanup) (CURLM*);
    curl_slist* (*slistAppend) (curl_slist*, const char*);
    void (*slistFreeAll) (curl_slist*);

    /** The functions, loaded on the first call (the library then stays loaded for the life of the process); null
        when libcurl or one of these functions is missing. Any thread. */
    static const CurlLibrary* Get();
};
