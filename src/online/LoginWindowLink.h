#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXInternet;

/** The store's sign-in window as the store client reaches it. The editor side implements it and hands the client a
    maker (`KXInternet::SetLoginWindowMaker`); the client owns the one window of the process. Message thread. */
class LoginWindowLink
{
public:
    virtual ~LoginWindowLink() = default;

    /** Whether the window's dialog is on screen. */
    virtual bool IsShown() const = 0;

    /** Fills the window from the client's account and shows it in a modal dialog centred over `parent`; without a
        parent nothing is shown. */
    virtual void Show (juce::Component* parent) = 0;

    /** `parent` is going away: closes the window's dialog and message box when they show over it. */
    virtual void CloseOver (juce::Component& parent) = 0;
};

/** Makes the sign-in window of `client`. */
using LoginWindowMaker = std::unique_ptr<LoginWindowLink> (*) (KXInternet& client);
