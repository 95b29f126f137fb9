#include "prefs/KXPreferencePanel.h"

KXPreferencePanel::KXPreferencePanel (KXCore* core) : mCore (core) {}

KXPreferencePanel::~KXPreferencePanel() = default;
