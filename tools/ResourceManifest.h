#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Builds the module's resource tree from a manifest: an XML file listing the resources (skins, images, fonts,
    other data) with their names and categories, and the themes. Build-time input, trusted; every problem is
    reported as an error text.

    <module apiVersion="8">
      <resource name="panel" category="module" type="skin" file="skins/panel.xml"/>
      <resource name="background" category="image" type="image" file="images/background.png"/>
      <resource name="Plinkett Sans" category="font" type="font" file="/path/to/font.ttf"/>
      <themes default="Dark">
        <theme name="Dark" panel="panel"/>
        <control name="Cutoff" Dark="knob-dark"/>
      </themes>
    </module>

    A skin file is a value tree in XML form; an attribute "ID" whose text starts with "@" names another resource
    and becomes that resource's identifier. Identifiers are derived from category and name, so a rebuild gives the
    same ones; an entry's "id" attribute (32 hexadecimal digits) fixes its identifier instead. */
class ResourceManifest
{
public:
    /** Reads the manifest; relative file names are taken from `resourceDir`. */
    static bool Build (const juce::File& manifest, const juce::File& resourceDir, juce::ValueTree& rezTree,
                       juce::String& error);

    /** The identifier text (32 hexadecimal digits) of a resource. */
    static juce::String IdFor (const juce::String& category, const juce::String& name);
};
