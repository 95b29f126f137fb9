#include "displays/KXHostMeters.h"
#include "core/KXHostLookup.h"

#include "displays/KXAnalogVUMeter.h"
#include "displays/KXVUMeter.h"

// The needle and bar meter families: only their create operations; the module drives them through the common
// component operations, values included (from any thread: they reach the meter's next tick without allocating).

using namespace KXHostLookup;

KXHandle KXHostMeters::ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (ModuleAnalogVUMeter* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject");
    return container != nullptr ? Place (new KXAnalogVUMeter (owner), record, *container)->id : 0;
}

KXHandle KXHostMeters::ModuleVUMeter_CreateVUMeterGUIObject (ModuleVUMeter* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleVUMeter_CreateVUMeterGUIObject");
    return container != nullptr ? Place (new KXVUMeter (owner), record, *container)->id : 0;
}
