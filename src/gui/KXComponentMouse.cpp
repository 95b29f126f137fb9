#include "gui/KXComponent.h"

void KXComponent::DoContextPopupMenu (bool, juce::Component*) {}

void KXComponent::ProcessMouseDownForNotifications (const juce::MouseEvent&) {}

void KXComponent::ProcessMouseUpForNotifications (const juce::MouseEvent&) {}
