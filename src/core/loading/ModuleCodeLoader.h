#pragma once

#include "core/base/ByteRange.h"
#include "core/loading/MemoryLoader.h"

#include <functional>
#include <memory>

class KXHost;
class KXModule;

/** The module-code step of loading a package: links the module library from memory and starts its module object.
    Runs on the thread that loads the package (the host's thread at start-up, else the message thread); one step
    runs at a time in the process. */
class ModuleCodeLoader
{
public:
    struct Steps
    {
        /** Called right after "GetModule" has built the panel (the control theme skins load here). */
        std::function<void()> afterGetModule;
        /** Called with the module object and its interface version right before the module is started. */
        std::function<void (KXModule*, int)> storeModule;
    };

    /** Under the crash guard for `packageFile`, with the host's loading flag set: links `code`, finds "GetModule"
        and "FreeModule", calls "GetModule" with `host`, runs `afterGetModule`, reads "GetAPIVersion" (0 when
        absent), calls operation 20 with 2 when that is 3 or more, runs `storeModule`, then starts the module.
        On success `loader` holds the linked library. Returns false, with a log line and nothing kept, when the image
        does not link, an export is missing or "GetModule" gives no module object. `codeDigest`, when given, is
        MemoryLoader's digest of `code`, taken before. */
    static bool Run (ByteRange code, KXHost& host, const juce::File& packageFile, const Steps& steps,
                     std::unique_ptr<MemoryLoader>& loader, const MemoryLoader::Digest* codeDigest = nullptr);
};
