/*
 * Creates waveform views and sets their colours. Creation places a new view in the container found
 * for the module's record and answers its id as the handle. The colour operations look the view up
 * again by that handle on each call, convert the module's numbers and pass the result to the view;
 * no view pointer is kept between calls.
 */
#include "displays/KXHostSoundView.h"
#include "core/KXHostLookup.h"

#include "displays/KXDisplayComponent.h"
#include "displays/KXSoundView.h"

// The waveform view family. A view is a clip: the clip operations (KXHostSound.cpp) act on it as on any clip. The
// colour operations repaint and belong to the message thread; each does nothing for a handle that names no view.

using namespace KXHostLookup;

namespace
{
// Alpha for ModuleSoundView_SetColors, whose parameters carry no alpha; the single-colour setters
// pass on the caller's alpha instead.
constexpr int OPAQUE = 255;

// Fixes the lookup to the view type. The result may be null, so callers test it, and each must
// pass the name of its own module operation.
KXSoundView* FindView (KXCore* core, KXHandle handle, const char* operation)
{
    return Find<KXSoundView> (core, handle, operation);
}
} // namespace

KXHandle KXHostSoundView::ModuleSoundView_CreateSoundViewObject (ModuleSoundView* record, bool acceptsClicks,
                                                                 int thumbnailResolution)
{
    auto* container = ContainerForCreate (owner, record, "ModuleSoundView_CreateSoundViewObject");
    if (container == nullptr)
        return 0;
    // Click handling and thumbnail resolution are given only here; this family has no setter to
    // change them afterwards.
    return Place (new KXSoundView (owner, acceptsClicks, thumbnailResolution), record, *container)->id;
}

void KXHostSoundView::ModuleSoundView_SetColors (KXHandle h, int playedRed, int playedGreen, int playedBlue,
                                                 int unplayedRed, int unplayedGreen, int unplayedBlue, int backRed,
                                                 int backGreen, int backBlue, int indicatorRed, int indicatorGreen,
                                                 int indicatorBlue)
{
    // The twelve numbers are read in threes: played, unplayed, background, indicator. Keep this
    // order in step with SetColours, since the arguments share one type and a swap would still
    // compile.
    if (auto* view = FindView (owner, h, "ModuleSoundView_SetColors"))
        view->SetColours (ColourFromModule (playedRed, playedGreen, playedBlue, OPAQUE),
                          ColourFromModule (unplayedRed, unplayedGreen, unplayedBlue, OPAQUE),
                          ColourFromModule (backRed, backGreen, backBlue, OPAQUE),
                          ColourFromModule (indicatorRed, indicatorGreen, indicatorBlue, OPAQUE));
}

void KXHostSoundView::ModuleSoundView_SetPlayedColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* view = FindView (owner, h, "ModuleSoundView_SetPlayedColor"))
        view->SetPlayedColour (ColourFromModule (red, green, blue, alpha));
}

void KXHostSoundView::ModuleSoundView_SetUnplayedColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* view = FindView (owner, h, "ModuleSoundView_SetUnplayedColor"))
        view->SetUnplayedColour (ColourFromModule (red, green, blue, alpha));
}

void KXHostSoundView::ModuleSoundView_SetBackColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* view = FindView (owner, h, "ModuleSoundView_SetBackColor"))
        view->SetBackColour (ColourFromModule (red, green, blue, alpha));
}

void KXHostSoundView::ModuleSoundView_SetPlayIndicatorColor (KXHandle h, int red, int green, int blue, int alpha)
{
    if (auto* view = FindView (owner, h, "ModuleSoundView_SetPlayIndicatorColor"))
        view->SetPlayIndicatorColour (ColourFromModule (red, green, blue, alpha));
}
