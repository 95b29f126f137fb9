/*
 * Shows the core's GUI manager as a child filling the editor, and takes it out again when the
 * editor closes.
 */
#include "core/PluginEditor.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"

namespace
{
constexpr int EMPTY_WIDTH = 700;
constexpr int EMPTY_HEIGHT = 450;
} // namespace

KxpluginAudioProcessorEditor::KxpluginAudioProcessorEditor (KxpluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), mProcessor (processor)
{
    // Without a core or GUI manager the editor opens empty.
    if (auto* core = mProcessor.GetCore())
        if (auto* gui = core->GetGuiManager())
            addAndMakeVisible (gui);

    // Set after the child is added, because the size change calls resized(), which gives the GUI
    // manager its bounds.
    setSize (EMPTY_WIDTH, EMPTY_HEIGHT);
}

KxpluginAudioProcessorEditor::~KxpluginAudioProcessorEditor()
{
    // The GUI manager belongs to the core: detach it, never delete it.
    if (auto* core = mProcessor.GetCore())
        if (auto* gui = core->GetGuiManager())
            removeChildComponent (gui);
}

void KxpluginAudioProcessorEditor::resized()
{
    if (auto* core = mProcessor.GetCore())
        if (auto* gui = core->GetGuiManager())
            gui->setBounds (getLocalBounds());
}
