#include "controls/KXRangeControl.h"

#include "core/interface/ModuleComponent.h"

KXRangeControl::KXRangeControl (KXCore* core, ControlValueModel::Mapping mapping, bool snapToInterval,
                                bool followsEnablementOfWidget)
    : KXComponent (core, this),
      valueMapping (mapping),
      snapsToInterval (snapToInterval),
      followsEnablement (followsEnablementOfWidget)
{
    // The slider shows the model's value: every change of it is written to the model, the settled value.
    getValueObject().referTo (juce::Value (new AttachedValueSource (valueModel, getValue())));
    valueModel.SetKind (ControlValueModel::Kind::number);
}

void KXRangeControl::SyncValueRange()
{
    valueModel.SetRange (getMinimum(), getMaximum(), snapsToInterval ? getInterval() : 0.0, getSkewFactor(),
                         isSymmetricSkew(), valueMapping);
}

void KXRangeControl::NotifyModuleOfValue (double value)
{
    if (moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, value);
}

bool KXRangeControl::TakesValuesFromOtherThreads() const
{
    return ! mouseHeld && (! followsEnablement || valueModel.AcceptsValues());
}

double KXRangeControl::Span() const
{
    return juce::jmax (getMaximum(), getMinimum()) - getMinimum();
}
