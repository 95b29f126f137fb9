// libFuzzer target for the module properties file ("plugin_properties"): any bytes must load as properties or
// reset them with a log line, never crash, hang or allocate without bound.

#include "FuzzSupport.h"

#include "core/ModuleProperties.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto home = fuzz::MakeHome ("properties");

    fuzz::WriteInput (ModuleProperties::GetPropertiesFile(), data, size);
    ModuleProperties properties (nullptr);
    properties.LoadProperties();
    return 0;
}
