#include "PlinkettModule.h"

#include <new>

// The library's entry points, the only symbols it exports. No exception leaves them.

extern "C" __attribute__ ((visibility ("default"))) KXModule* GetModule (KXHost* host)
{
    if (host == nullptr)
        return nullptr;
    try
    {
        return new PlinkettModule (*host);
    }
    catch (...)
    {
        return nullptr;
    }
}

extern "C" __attribute__ ((visibility ("default"))) void FreeModule (KXModule* module)
{
    if (auto* plinkett = dynamic_cast<PlinkettModule*> (module))
        plinkett->Log ("Plinkett module: freed");
    delete module;
}

extern "C" __attribute__ ((visibility ("default"))) int GetAPIVersion()
{
    return PlinkettModule::INTERFACE_VERSION;
}
