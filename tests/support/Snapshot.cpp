/*
 * Saves test pictures as PNG files; the component version renders its local bounds and passes the
 * image on to the other.
 */
#include "support/Snapshot.h"

void SaveSnapshot (juce::Component& c, const juce::String& name)
{
    SaveSnapshot (c.createComponentSnapshot (c.getLocalBounds()), name);
}

void SaveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("PLINKETT_BUILD_DIR", {});
    if (folder.isEmpty())
        return;
    const auto file = juce::File (folder).getChildFile ("screenshots").getChildFile (name);
    file.getParentDirectory().createDirectory();
    // A FileOutputStream opens an existing file at its end, so an older picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
