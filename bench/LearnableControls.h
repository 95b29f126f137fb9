#pragma once

#include "gui/KXComponent.h"
#include "gui/KXContainer.h"

/** The panel's controls a controller can be learnt for (value controls with a controller id), in panel order. */
inline juce::Array<KXComponent*> LearnableControls (KXContainer& container)
{
    juce::Array<KXComponent*> controls;
    for (int i = 0; i < container.GetNumKXComponents(); ++i)
        if (auto control = container.GetKXComponentAt (i))
            if (control->isValueControl && control->controllerID >= 0)
                controls.add (control.get());
    return controls;
}
