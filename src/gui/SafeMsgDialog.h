#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SafeDialogListener;

/** An in-editor message box; its answers go to its listener by dialog id and button index. */
class SafeMsgDialog : public juce::Component
{
public:
    enum AlertIconType
    {
        NoIcon = 0,
        QuestionIcon = 1,
        WarningIcon = 2,
        InfoIcon = 3
    };

    SafeMsgDialog (SafeDialogListener* listener, juce::Component* parent);
    ~SafeMsgDialog() override;

private:
    SafeDialogListener* mListener;
    juce::Component* mParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeMsgDialog)
};
