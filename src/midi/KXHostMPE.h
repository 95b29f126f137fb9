#pragma once

#include "core/operations/MidiOperations.h"

class KXCore;

/** The module's MPE reports (`KXModule_OnMPEMessage`), handed to the core's MPE assignments. */
class KXHostMPE final : public MPEOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostMPE (KXCore* core) : owner (core) {}

    void KXModule_OnMPEMessage (TMPEParamType type, int channel, double unipolarValue, double bipolarValue,
                                bool force) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostMPE)
};
