#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The waveform view family (`ModuleSoundView_`): the host interface's operations, carried out on the core's panel. */
class KXHostSoundView final : public SoundViewOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostSoundView (KXCore* core) : owner (core) {}

    KXHandle ModuleSoundView_CreateSoundViewObject (ModuleSoundView* record, bool acceptsClicks,
                                                    int thumbnailResolution) override;
    void ModuleSoundView_SetColors (KXHandle h, int playedRed, int playedGreen, int playedBlue, int unplayedRed,
                                    int unplayedGreen, int unplayedBlue, int backRed, int backGreen, int backBlue,
                                    int indicatorRed, int indicatorGreen, int indicatorBlue) override;
    void ModuleSoundView_SetPlayedColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleSoundView_SetUnplayedColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleSoundView_SetBackColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleSoundView_SetPlayIndicatorColor (KXHandle h, int red, int green, int blue, int alpha) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostSoundView)
};
