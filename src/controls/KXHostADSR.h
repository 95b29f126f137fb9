/*
 * Declares the adapter through which envelope operations reach panel controls. One operation
 * creates an envelope and returns a KXHandle; the others take that handle as their first argument,
 * so creation comes first. The object holds just a core pointer.
 */
#pragma once

#include "core/operations/ControlOperations.h"

/* A forward declaration is enough while this header stores only a pointer; code that uses the
   core's members needs the full type. */
class KXCore;

/** The four-stage envelope family (`ModuleADSRGui_`): the host interface's operations, carried out on the core's
    panel. */
class KXHostADSR final : public ADSROperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostADSR (KXCore* core) : owner (core) {}

    KXHandle ModuleADSRGui_CreateADSRObject (ModuleADSRGui* record) override;
    void ModuleADSRGui_SetAttackRange (KXHandle h, double minimum, double maximum) override;
    void ModuleADSRGui_SetDecayRange (KXHandle h, double minimum, double maximum) override;
    void ModuleADSRGui_SetSustainRange (KXHandle h, double minimum, double maximum) override;
    void ModuleADSRGui_SetReleaseRange (KXHandle h, double minimum, double maximum) override;
    void ModuleADSRGui_SetAttack (KXHandle h, double value) override;
    void ModuleADSRGui_SetDecay (KXHandle h, double value) override;
    void ModuleADSRGui_SetSustain (KXHandle h, double value) override;
    void ModuleADSRGui_SetRelease (KXHandle h, double value) override;
    void ModuleADSRGui_SetEditable (KXHandle h, bool editable) override;
    /* The uint8_t channels limit each component to 0 to 255 before the call is made. */
    void ModuleADSRGui_SetSegmentColor (KXHandle h, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override;
    void ModuleADSRGui_SetNodeSkin (KXHandle h, const char* skinId) override;
    void ModuleADSRGui_SetSegmentThickness (KXHandle h, float thickness) override;
    void ModuleADSRGui_SetAttackSkew (KXHandle h, double skew) override;
    void ModuleADSRGui_SetDecaySkew (KXHandle h, double skew) override;
    void ModuleADSRGui_SetSustainSkew (KXHandle h, double skew) override;
    void ModuleADSRGui_SetReleaseSkew (KXHandle h, double skew) override;
    void ModuleADSRGui_SetAnimationPosition (KXHandle h, bool show, int segment, double position) override;
    void ModuleADSRGui_SetAnimationSkin (KXHandle h, const char* skinId) override;

private:
    /* Fixed at construction and not deleted by this class, so a non-null core must stay alive
       while operations are being called. */
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostADSR)
};
