#pragma once

#include "displays/KXShape.h"

/** A filled ellipse inside the component's bounds, with an optional border that stays inside them. Opaque grey
    with no border when made. */
class KXEllipse : public KXShape
{
public:
    static constexpr juce::uint32 DEFAULT_FILL = 0xFFA5A5A5;
    static constexpr juce::uint32 DEFAULT_BORDER = 0xFF232323;

    explicit KXEllipse (KXCore* core);
    ~KXEllipse() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXEllipse)
};
