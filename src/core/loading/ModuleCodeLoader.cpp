#include "core/loading/ModuleCodeLoader.h"

#include "core/loading/ModuleCrashGuard.h"
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"

#include <mutex>

namespace
{
/** Function-local so that no destructor runs at namespace scope when the library is unloaded. */
std::mutex& StepLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

/** Sets the host's loading flag under the host lock for its lifetime, so that audio blocks are skipped. A flag that
    was already set (a module reload holds it across the whole exchange) stays set afterwards. */
struct LoadingFlag
{
    explicit LoadingFlag (KXHost& h) : host (h) { previous = Set (1); }
    ~LoadingFlag() { Set (previous); }

    uint8_t Set (uint8_t value)
    {
        const juce::ScopedLock sl (host.lock);
        const auto before = host.isLoading;
        host.isLoading = value;
        return before;
    }

    KXHost& host;
    uint8_t previous = 0;
};

template <typename Function>
Function Find (MemoryLoader& loader, const char* name)
{
    juce::HeapBlock<char> text (std::strlen (name) + 1);
    std::strcpy (text.get(), name);
    return reinterpret_cast<Function> (loader.FindFunction (text.get()));
}
} // namespace

bool ModuleCodeLoader::Run (ByteRange code, KXHost& host, const juce::File& packageFile,
                            const Steps& steps, std::unique_ptr<MemoryLoader>& loader,
                            const MemoryLoader::Digest* codeDigest)
{
    const std::lock_guard<std::mutex> oneAtATime (StepLock());
    const LoadingFlag loading (host);
    const ModuleCrashGuard guard (packageFile);

    auto linked = std::make_unique<MemoryLoader>();
    if (! linked->LoadMemoryLibrary (const_cast<void*> (code.getData()), (int) code.getSize(),
                                     codeDigest != nullptr ? *codeDigest
                                                           : MemoryLoader::DigestOf (code.getData(), code.getSize())))
        return false;

    auto getModule = Find<GetModuleFn> (*linked, "GetModule");
    auto freeModule = Find<FreeModuleFn> (*linked, "FreeModule");
    if (getModule == nullptr || freeModule == nullptr)
    {
        juce::Logger::writeToLog (juce::String ("Error: LoadCodeRezFile: the module library does not export ")
                                  + (getModule == nullptr ? "GetModule." : "FreeModule."));
        return false;
    }

    auto* module = getModule (&host);
    if (module == nullptr)
    {
        juce::Logger::writeToLog ("Error: LoadCodeRezFile: GetModule gave no module object.");
        return false;
    }

    if (steps.afterGetModule)
        steps.afterGetModule();

    auto getAPIVersion = Find<GetAPIVersionFn> (*linked, "GetAPIVersion");
    const int interfaceVersion = getAPIVersion != nullptr ? getAPIVersion() : 0;

    if (interfaceVersion >= 3)
        module->BeforeStart (2);

    if (steps.storeModule)
        steps.storeModule (module, interfaceVersion);

    module->Start();

    loader = std::move (linked);
    return true;
}
