#include "presets/PresetSearchHeader.h"

namespace
{
constexpr int ROW_HEIGHT = 20;
constexpr int FILTER_ROW_Y = 22;
constexpr int SEARCH_ROW_Y = 43;
constexpr int FILTER_WIDTH = 50;
constexpr int SEARCH_WIDTH = 151;
constexpr int PIN_SIZE = 20;
} // namespace

PresetSearchHeader::PresetSearchHeader()
{
    for (auto* c : std::initializer_list<juce::Component*> { &mCollections, &mRefresh, &mAll, &mFX, &mInsts,
                                                              &mSearch, &mPin })
        addAndMakeVisible (c);

    mSearch.setTextToShowWhenEmpty (juce::translate ("Search..."), juce::Colours::grey);

    mCollections.setBounds (0, 0, WIDTH - ROW_HEIGHT, ROW_HEIGHT);
    mRefresh.setBounds (WIDTH - ROW_HEIGHT, 0, ROW_HEIGHT, ROW_HEIGHT);
    mAll.setBounds (0, FILTER_ROW_Y, FILTER_WIDTH, ROW_HEIGHT);
    mFX.setBounds (FILTER_WIDTH, FILTER_ROW_Y, FILTER_WIDTH, ROW_HEIGHT);
    mInsts.setBounds (2 * FILTER_WIDTH, FILTER_ROW_Y, FILTER_WIDTH, ROW_HEIGHT);
    mSearch.setBounds (0, SEARCH_ROW_Y, SEARCH_WIDTH, ROW_HEIGHT);
    mPin.setBounds (SEARCH_WIDTH, SEARCH_ROW_Y, PIN_SIZE, PIN_SIZE);
    setSize (WIDTH, HEIGHT);
}

PresetSearchHeader::~PresetSearchHeader() = default;

void PresetSearchHeader::HidePresetTypeFilters()
{
    if (! mAll.isVisible())
        return;

    const int rowTop = mAll.getY();
    mAll.setVisible (false);
    mFX.setVisible (false);
    mInsts.setVisible (false);
    mSearch.setTopLeftPosition (mSearch.getX(), rowTop);
    mPin.setTopLeftPosition (mPin.getX(), rowTop);
    setBounds (getX(), getY(), getWidth(), mSearch.getBottom() + 1);
    resized();
}
