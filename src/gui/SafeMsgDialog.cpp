#include "gui/SafeMsgDialog.h"

SafeMsgDialog::SafeMsgDialog (SafeDialogListener* listener, juce::Component* parent)
    : mListener (listener), mParent (parent)
{
}

SafeMsgDialog::~SafeMsgDialog() = default;
