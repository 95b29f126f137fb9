#include "store/WebStatusNoticeWindow.h"

namespace
{
constexpr juce::uint32 BANNER_COLOUR = 0xff24192f;
constexpr juce::uint32 TEXT_COLOUR = 0xffd5bdef;
} // namespace

WebStatusNoticeWindow::WebStatusNoticeWindow()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

WebStatusNoticeWindow::~WebStatusNoticeWindow() = default;

void WebStatusNoticeWindow::ShowCustomMessage (const juce::String& text, int milliseconds)
{
    mText = text;
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (juce::jmax (1, milliseconds));
}

void WebStatusNoticeWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BANNER_COLOUR));
    g.setColour (juce::Colour (TEXT_COLOUR));
    g.drawText (mText, getLocalBounds(), juce::Justification::centred, true);
}

void WebStatusNoticeWindow::timerCallback()
{
    stopTimer();
    mText.clear();
    setVisible (false);
}
