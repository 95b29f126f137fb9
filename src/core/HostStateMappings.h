#pragma once

class KXCore;

/** While one lives, the preset load of `core`'s host state replaces every mapping, the global ones too, with the
    state's in the one swap that brings them (`InstancePresetModel::LoadMappings`): a learnt controller played
    meanwhile meets the mappings from before or the state's, never an empty list. Message thread. */
class HostStateMappingsScope
{
public:
    explicit HostStateMappingsScope (const KXCore& core);
    ~HostStateMappingsScope();

    /** Whether a host state of `core` is loading as a preset now. */
    static bool IsActiveFor (const KXCore& core);

private:
    const KXCore* const previous;

    HostStateMappingsScope (const HostStateMappingsScope&) = delete;
    HostStateMappingsScope& operator= (const HostStateMappingsScope&) = delete;
};
