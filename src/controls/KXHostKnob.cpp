#include "core/KXHostImpl.h"

#include "controls/KXKnob.h"
#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/interface/ModuleComponent.h"
#include "editor/GuiManager.h"
#include "prefs/RealtimeLog.h"

KXHandle KXHostImpl::ModuleKnob_CreateKnobGUIObject (ModuleKnob* record, double minimum, double maximum,
                                                     double defaultValue)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || ! mm->isThisTheMessageThread())
    {
        RealtimeLog::Write ("ModuleKnob_CreateKnobGUIObject: called off the message thread; no knob made");
        return 0;
    }

    auto* gui = owner != nullptr ? owner->GetGuiManager() : nullptr;
    auto* container = gui != nullptr ? gui->GetContainer() : nullptr;
    if (record == nullptr || container == nullptr)
        return 0;

    // Freed by the module (ModuleComponent_FreeComponent); the container only shows it.
    auto* knob = new KXKnob (owner);
    knob->moduleComponent = record;
    knob->SetName (FromModuleField (record->name, ModuleComponent::NAME_BYTES));
    knob->SetDisplayName (FromModuleField (record->displayName, ModuleComponent::NAME_BYTES));
    container->AddKXComponent (knob);
    container->addAndMakeVisible (knob);
    knob->SetInitialRange (minimum, maximum, defaultValue);
    return knob->id;
}
