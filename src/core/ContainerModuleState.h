#pragma once

#include "core/ResourceTree.h"
#include "gui/SkinObject.h"

#include <juce_graphics/juce_graphics.h>

class KXContainer;

/** What a panel container keeps of the loaded package beside its own members: the resource tree, the package's
    build number and the panel skin with its background artwork. It lives from the container's first package load
    until its `OnShutDown`. Message thread, or the thread that loads the package. */
struct ContainerModuleState
{
    ResourceTree resourceTree;
    int buildNumber = 0;
    SkinObj panelSkin;
    /** The panel background from the skin's "background" section: "back" and its full-quality "back hi-res". */
    juce::Image background, backgroundHiRes;

    /** The state of `container`, made when missing. */
    static ContainerModuleState& Of (const KXContainer& container);
    /** The state of `container`, or null before its first load and after its shutdown. */
    static ContainerModuleState* Find (const KXContainer& container);
    /** Forgets the state of `container`. */
    static void Forget (const KXContainer& container);

    JUCE_LEAK_DETECTOR (ContainerModuleState)
};

/** Reads a resource tree into the container (interface level, host creation, resources, fonts, lookup, themes). */
bool LoadResourceTree (KXContainer& container, const juce::ValueTree& tree);

/** The identifier of a named resource of the loaded tree; the category "?" searches every category. */
juce::Uuid GetRezID (const KXContainer& container, const juce::String& name, const juce::String& category);

/** Loads the panel skin named by `name` in the category "module" and builds the background artwork from it; an
    unknown name does nothing. The container's skin names are not changed. */
void SetPanelSkin (KXContainer& container, const juce::String& name);

/** Makes a theme current and tells the module (notify 47 with the theme name); empty text does nothing. */
void SetActiveTheme (KXContainer& container, const juce::String& theme);
