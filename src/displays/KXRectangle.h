#pragma once

#include "displays/KXShape.h"

/** A filled rectangle, optionally with rounded corners, with an optional border. Opaque black with no border when
    made. */
class KXRectangle : public KXShape
{
public:
    explicit KXRectangle (KXCore* core);
    ~KXRectangle() override;

    /** Corner radius in pixels; 0 or less gives square corners. Any thread. */
    void SetCornerSize (int pixels);
    virtual int GetCornerSize() const { return cornerSize.load(); }

    void paint (juce::Graphics& g) override;

private:
    std::atomic<int> cornerSize { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXRectangle)
};
