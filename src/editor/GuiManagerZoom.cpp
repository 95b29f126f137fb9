#include "editor/GuiManager.h"

#include "core/KXContainer.h"

#include <cmath>

namespace
{
/** Steps of the smooth scroll towards the target, one every 15 ms. */
constexpr int SCROLL_INTERVAL_MS = 15;
constexpr double SCROLL_STEP = 0.1;

/** Mean of the absolute scale factors of a component's transform; 1 without one. */
double ZoomOf (const juce::Component& component)
{
    if (! component.isTransformed())
        return 1.0;
    const auto t = component.getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5;
}

/** The viewport shown while the panel is zoomed: it scrolls smoothly to a target on its own timer. */
class GuiManagerViewport : public juce::Viewport,
                           private juce::Timer
{
public:
    GuiManagerViewport() : juce::Viewport ("ccview") {}

    void ScrollSmoothlyTo (juce::Point<int> target)
    {
        start = getViewPosition();
        end = target;
        progress = 0.0;
        startTimer (SCROLL_INTERVAL_MS);
    }

    void JumpTo (juce::Point<int> target)
    {
        stopTimer();
        setViewPosition (target);
    }

private:
    void timerCallback() override
    {
        progress = juce::jmin (1.0, progress + SCROLL_STEP);
        const auto p = start.toDouble() + (end - start).toDouble() * progress;
        setViewPosition (p.roundToInt());
        if (progress >= 1.0)
            stopTimer();
    }

    juce::Point<int> start, end;
    double progress = 0.0;
};
} // namespace

void GuiManager::ZoomToComponent (juce::int64 handle, double zoom)
{
    if (mContainer == nullptr)
        return;

    const bool zoomIn = handle != 0 && ! (zoom == 1.0);
    if (! zoomIn)
    {
        if (mZoomViewport != nullptr)
        {
            mZoomViewport->setViewedComponent (nullptr, false);
            mZoomViewport.reset();
            addAndMakeVisible (*mContainer);
            resized();
        }
        mContainer->setTransform ({});
        return;
    }

    auto component = mContainer->GetKXComponent (handle);
    if (component == nullptr || component->widget == nullptr || ! std::isfinite (zoom) || zoom <= 0.0)
        return;

    const double currentZoom = ZoomOf (*mContainer);
    if (mZoomViewport == nullptr)
    {
        mZoomViewport = std::make_unique<GuiManagerViewport>();
        removeChildComponent (mContainer);
        mZoomViewport->setViewedComponent (mContainer, false);
        mZoomViewport->setScrollBarsShown (true, true, true, true);
        addAndMakeVisible (*mZoomViewport);
        mZoomViewport->setBounds (mContainer->getBounds().withPosition (0, 0));
        resized();
    }

    mContainer->setTransform (juce::AffineTransform::scale ((float) zoom));

    const auto* widget = component->widget;
    const auto offset = juce::Point<int> ((int) ((mContainer->getWidth() / zoom - widget->getWidth()) * 0.5),
                                          (int) ((mContainer->getHeight() / zoom - widget->getHeight()) * 0.5));
    const auto target = ((widget->getPosition() - offset).toDouble() * zoom).toInt();

    auto* viewport = static_cast<GuiManagerViewport*> (mZoomViewport.get());
    if (currentZoom != zoom)
        viewport->JumpTo (target);
    else
        viewport->ScrollSmoothlyTo (target);
}
