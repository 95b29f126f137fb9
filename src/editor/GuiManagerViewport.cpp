#include "editor/GuiManagerViewport.h"

#include "controls/KXKnob.h"
#include "controls/KXSlider.h"
#include "controls/KXSwitch.h"
#include "prefs/KXPrefs.h"

GuiManagerViewport::GuiManagerViewport (KXCore* core) : juce::Viewport ("ccview"), mCore (core) {}

GuiManagerViewport::~GuiManagerViewport()
{
    // The panel belongs to the GUI manager: let it go without deleting it.
    setViewedComponent (nullptr, false);
}

void GuiManagerViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (mCore == nullptr)
        return;

    // A control passes the wheel up to here when it does not take it; `originalComponent` is the control.
    auto* prefs = KXPrefs::getWithoutCreating();
    auto* control = e.originalComponent;
    const bool isValueControl = dynamic_cast<KXSlider*> (control) != nullptr
                                || dynamic_cast<KXKnob*> (control) != nullptr
                                || dynamic_cast<KXSwitch*> (control) != nullptr;
    if (prefs != nullptr && prefs->mSettings.bMouseWheelingOverControlsAdjustsValue && isValueControl)
        return;

    juce::Viewport::mouseWheelMove (e, wheel);
}
