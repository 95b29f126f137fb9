#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

/** The panel's moving pictures: an activity spinner played from an animated GIF resource, and a pulse that bounces
    through the frames of its skin. Made when the module starts, freed when it goes. Message thread. */
class PanelImages
{
public:
    /** The GIF resource of the spinner (category "image") and the pulse's skin (category "animation"). */
    static constexpr const char* SPINNER_IMAGE = "spinner";
    static constexpr const char* PULSE_SKIN = "plinkett-pulse";
    /** Frame periods of the two animations. */
    static constexpr int SPINNER_PERIOD_MS = 90;
    static constexpr int PULSE_PERIOD_MS = 70;

    explicit PanelImages (KXHost& host);
    ~PanelImages();

    /** Places both pictures on the panel and starts them, looping. */
    void Create();

private:
    KXHost& host;
    ModuleImage spinnerRecord;
    ModuleImage pulseRecord;
    KXHandle spinnerHandle = 0;
    KXHandle pulseHandle = 0;
};
