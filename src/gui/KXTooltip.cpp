#include "gui/KXTooltip.h"

KXToolTipManager::KXToolTipManager()
{
    if (! isTimerRunning (HOUSEKEEPING_TIMER))
        startTimer (HOUSEKEEPING_TIMER, HOUSEKEEPING_INTERVAL_MS);
}

KXToolTipManager::~KXToolTipManager()
{
    stopTimer (HOUSEKEEPING_TIMER);
    RemoveAll();
}

void KXToolTipManager::RemoveAll()
{
    mTips.clear();
}

void KXToolTipManager::timerCallback (int) {}
