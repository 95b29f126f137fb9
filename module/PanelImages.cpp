/*
 * Creates two looping animations on the panel and frees them again. Each picture gets its size,
 * position and image source before it is started, and the host plays it from there with no further
 * calls from here.
 */
#include "PanelImages.h"

#include <cstring>

namespace
{
constexpr int SPINNER_X = 640, SPINNER_Y = 400, SPINNER_SIZE = 40;
// Both pictures share the centre line y = 420 (400 + 20 and 396 + 24), with 12 pixels between
// them; a change of size needs a new y to keep that.
constexpr int PULSE_X = 580, PULSE_Y = 396, PULSE_SIZE = 48;

void Name (ModuleComponent& record, const char* name, const char* displayName)
{
    std::strncpy (record.name, name, ModuleComponent::NAME_BYTES - 1);
    std::strncpy (record.displayName, displayName, ModuleComponent::NAME_BYTES - 1);
}
} // namespace

PanelImages::PanelImages (KXHost& h)
    : host (h)
{
    Name (spinnerRecord, "spinner", "Activity Spinner");
    Name (pulseRecord, "pulse", "Voice Pulse");
}

PanelImages::~PanelImages()
{
    // The host must not call a record of a module that has gone.
    for (auto handle : { spinnerHandle, pulseHandle })
        if (handle != 0)
            host.ModuleComponent_FreeComponent (handle);
}

void PanelImages::Create()
{
    spinnerHandle = host.ModuleImage_CreateImageGUIObject (&spinnerRecord, true);
    if (spinnerHandle != 0)
    {
        host.ModuleComponent_SetSize (spinnerHandle, SPINNER_SIZE, SPINNER_SIZE);
        host.ModuleComponent_SetPosition (spinnerHandle, SPINNER_X, SPINNER_Y);
        host.ModuleImage_SetCurrentImage (spinnerHandle, SPINNER_IMAGE);
        host.ModuleImage_SetAnimationSpeed (spinnerHandle, SPINNER_PERIOD_MS, false);
        host.ModuleImage_StartAnimation (spinnerHandle, ANIMATE_FORWARD, true, SPINNER_PERIOD_MS, 0);
    }

    // Made whether or not the spinner succeeded. Its frames come from a skin, where the spinner
    // names an image resource.
    pulseHandle = host.ModuleImage_CreateImageGUIObject (&pulseRecord, true);
    if (pulseHandle != 0)
    {
        host.ModuleComponent_SetSize (pulseHandle, PULSE_SIZE, PULSE_SIZE);
        host.ModuleComponent_SetPosition (pulseHandle, PULSE_X, PULSE_Y);
        host.ModuleComponent_SetSkin (pulseHandle, PULSE_SKIN);
        host.ModuleImage_StartAnimation (pulseHandle, ANIMATE_BOUNCE_END_AT_LAST, true, PULSE_PERIOD_MS, 0);
    }
}
