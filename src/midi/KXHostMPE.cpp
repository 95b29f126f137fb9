#include "midi/KXHostMPE.h"

#include "core/KXCore.h"
#include "midi/MPEManager.h"

// The module's MPE reports, from its own thread (normally the audio thread while it processes a block): the
// assignments take them under their own lock, so nothing here waits on the message thread for long.

void KXHostMPE::KXModule_OnMPEMessage (TMPEParamType type, int channel, double unipolarValue, double bipolarValue,
                                       bool force)
{
    if (auto* mpe = owner != nullptr ? owner->GetMPEManager() : nullptr)
        mpe->OnMPEMessage (type, channel, unipolarValue, bipolarValue, force);
}
