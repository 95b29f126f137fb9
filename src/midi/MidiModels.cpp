/*
 * Builds the control-mapping manager, then the MPE manager, and returns both as owners plus plain
 * pointers, each read before std::move empties its local.
 */
#include "core/KXMidiModels.h"

#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"

KXMidiModels MakeMidiModels (KXCore& core, int pitchBendRange)
{
    KXMidiModels models;
    auto mappings = std::make_unique<ControlMappingManager> (&core);
    models.mappingManager = mappings.get();
    models.mappings = std::move (mappings);
    auto mpe = std::make_unique<MPEManager> (&core, pitchBendRange);
    models.mpeManager = mpe.get();
    models.mpe = std::move (mpe);
    return models;
}
