#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

class KxpluginAudioProcessor;

/** The editor window: it borrows the instance's GUI manager as its only child while the host shows the editor, sizes
    itself from the panel, the zoom and the screen, scales the GUI manager to fill it and tells the module every new
    size. Message thread. */
class KxpluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::ActionListener,
                                     public juce::OpenGLContext
{
public:
    static constexpr int EMPTY_WIDTH = 700;
    static constexpr int EMPTY_HEIGHT = 450;

    explicit KxpluginAudioProcessorEditor (KxpluginAudioProcessor& processor);
    ~KxpluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    void actionListenerCallback (const juce::String& message) override;

    /** Resize limits from the panel's minimum and maximum sizes. */
    void UpdateMinMaxResizeLimits();
    /** The fixed aspect ratio of the natural size, while a module is loaded. */
    void UpdateSizeConstraints();

    /** Sizes the window that holds `gui` (its editor, else its document window) to `width` by `height` while
        `processor` has an active editor, releasing the aspect ratio for it and fixing it again after. False, with
        nothing changed, without an active editor. Message thread; takes the processor's callback lock only to
        fetch the editor. */
    static bool ResizeWindowHolding (juce::Component& gui, juce::AudioProcessor* processor, int width, int height);

    /** (panel width + the tab panel while it exists) / (panel height + the toolbar when there is one). */
    double GetAspectRatio() const;

    /** Fits a window size into a screen user area of `screenWidth` by `screenHeight` (less 10 of width and 30 of
        height) keeping `aspect`, when the window is too big for it; otherwise the size stays. */
    static juce::Point<int> FitToScreen (juce::Point<int> size, double aspect, int screenWidth, int screenHeight,
                                         bool tabPanelShown);

private:
    bool HasModule() const;
    juce::String Descriptor() const;
    /** The main display's user area; empty when no display is known. */
    static juce::Rectangle<int> ScreenArea();

    KxpluginAudioProcessor& mProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KxpluginAudioProcessorEditor)
};
