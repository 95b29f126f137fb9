/*
 * Shows a grid of colour swatches with a "Random" button and reports the choice through a change
 * message. The palette is painted once into an image, and a press is resolved by reading the pixel
 * under it. DoColorPicker floats the picker over a host component and listens to the mouse
 * globally, so that a press anywhere else closes it. Each way out goes through Close, which also
 * reports a dismissal, so listeners must check mPicked before they use mRandom or mColour.
 * PopupColorPicker instead places the picker inside a menu item, without the global listener.
 */
#include "gui/ColorPicker.h"

#include "core/KXCore.h"

namespace
{
constexpr juce::uint32 BORDER_RGB = 0x282827;
// One below opaque: mouseDown takes only pixels of alpha 255 as swatches, so this value is what
// marks the border as no colour.
constexpr juce::uint8 BORDER_ALPHA = 254;
constexpr int RANDOM_X = 5, RANDOM_Y = 101, RANDOM_WIDTH = 77, RANDOM_HEIGHT = 19;

// Indexed by row first, then column. The entries carry no alpha; SwatchColour adds it.
constexpr juce::uint32 PALETTE[ColorPicker::ROWS][ColorPicker::COLUMNS] = {
    { 0xF79979, 0xFAAC82, 0xFDCA8B, 0xF8F49F, 0xC2DE9D, 0xA2D399, 0x88CBA0, 0x7BCCC7, 0x6ECFF5, 0x7AA8D9, 0x8596CA,
      0x8882BD, 0x9D85BE, 0xB288B9, 0xF49DC3, 0xF5989E, 0xC2C0C2, 0x707072, 0xC59C68 },
    { 0xF1694E, 0xF69058, 0xFBB15E, 0xF6F171, 0xAAD371, 0x78C474, 0x32B777, 0x0DBBB3, 0x32C3F1, 0x3E8ECC, 0x5675B9,
      0x5F5CA8, 0x895EA8, 0xA462A4, 0xF06CA9, 0xF06C74, 0xADADAC, 0x525353, 0xA37B50 },
    { 0xEC222B, 0xF26824, 0xF79721, 0xF0EB26, 0x90C744, 0x3BB54A, 0x16A84B, 0x12AD9B, 0x26B6E9, 0x0772BA, 0x0D56A6,
      0x2B3891, 0x642E8F, 0x8E298D, 0xEB098E, 0xEC195C, 0x979694, 0x464647, 0x8D6438 },
    { 0x9D1D21, 0x9F4423, 0xA36428, 0xADA535, 0x58893D, 0x147B3E, 0x0C723C, 0x0E746C, 0x1078A7, 0x084F79, 0x193866,
      0x26235C, 0x40225D, 0x60205E, 0x9F1F5F, 0x9D1B39, 0x8B8C89, 0x343533, 0x774E24 },
    { 0x751113, 0x7B3219, 0x7E4C1F, 0x837E31, 0x3F6731, 0x105E31, 0x115B30, 0x0B5B51, 0x125B87, 0x1A3867, 0x1C2553,
      0x181145, 0x2E1347, 0x491449, 0x7A1648, 0x77102A, 0x6D7172, 0x090909, 0x613919 }
};

/** One state of the "Random" button: grey with black, yellow details when hovered or pressed. */
std::unique_ptr<juce::Drawable> RandomButtonImage (juce::uint32 fill, juce::uint32 text, juce::uint32 accent)
{
    auto image = std::make_unique<juce::DrawableComposite>();
    auto back = std::make_unique<juce::DrawablePath>();
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) RANDOM_WIDTH, (float) RANDOM_HEIGHT, 3.0f);
    back->setPath (shape);
    back->setFill (juce::Colour (fill));
    back->setStrokeFill (juce::Colour (accent));
    back->setStrokeThickness (1.0f);
    // The composite owns its children and deletes them, hence the release of the pointer.
    image->addAndMakeVisible (back.release());
    auto label = std::make_unique<juce::DrawableText>();
    label->setText (juce::translate ("Random"));
    label->setColour (juce::Colour (text));
    label->setFontHeight (12.0f);
    label->setJustification (juce::Justification::centred);
    label->setBoundingBox (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, (float) RANDOM_WIDTH,
                                                                               (float) RANDOM_HEIGHT)));
    image->addAndMakeVisible (label.release());
    image->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, (float) RANDOM_WIDTH, (float) RANDOM_HEIGHT));
    return image;
}
} // namespace

ColorPicker::ColorPicker()
{
    // Unscaled and anchored at the top left, so a point in the component is the same point in the
    // image, which mouseDown relies on.
    setImage (MakePalette(), juce::RectanglePlacement::doNotResize | juce::RectanglePlacement::xLeft
                                 | juce::RectanglePlacement::yTop);
    setSize (WIDTH, HEIGHT);

    const auto normal = RandomButtonImage (0xff7a7a7a, 0xff010101, 0xff010101);
    const auto over = RandomButtonImage (0xff7a7a7a, 0xff010101, 0xfffee600);
    const auto down = RandomButtonImage (0xfffee600, 0xff010101, 0xff010101);
    // The button keeps its own copies, so the three images may go at the end of the constructor.
    mRandomButton.setImages (normal.get(), over.get(), down.get());
    mRandomButton.setButtonText (juce::translate ("Random"));
    mRandomButton.setBounds (RANDOM_X, RANDOM_Y, RANDOM_WIDTH, RANDOM_HEIGHT);
    mRandomButton.addListener (this);
    addAndMakeVisible (mRandomButton);
}

ColorPicker::~ColorPicker()
{
    // Covers destruction while the picker is still open; the desktop would otherwise keep a
    // dangling pointer.
    if (listening)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

juce::Colour ColorPicker::SwatchColour (int column, int row)
{
    // Both indices must be inside the table, as nothing checks them. Column 2 of row 0 gives
    // 0xfffdca8b.
    return juce::Colour (0xff000000 | PALETTE[row][column]);
}

juce::Image ColorPicker::MakePalette()
{
    // The image is created uncleared, so the border loop has to write every pixel before the
    // swatches go on top.
    juce::Image palette (juce::Image::ARGB, WIDTH, HEIGHT, false);
    const auto border = juce::Colour (BORDER_RGB).withAlpha (BORDER_ALPHA);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            palette.setPixelAt (x, y, border);
    for (int row = 0; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column)
            for (int y = 0; y < SWATCH_SIZE; ++y)
                for (int x = 0; x < SWATCH_SIZE; ++x)
                    palette.setPixelAt (FIRST_X + SWATCH_PITCH * column + x, FIRST_Y + SWATCH_PITCH * row + y,
                                        SwatchColour (column, row));
    return palette;
}

// The search starts at the target itself and takes the nearest KXInstanceView. Without one the
// top-level component serves, which is the target when it has no parent.
juce::Component* ColorPicker::FloatingHostFor (juce::Component* target)
{
    if (target == nullptr)
        return nullptr;
    for (auto* c = target; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<KXInstanceView*> (c) != nullptr)
            return c;
    return target->getTopLevelComponent();
}

void ColorPicker::DoColorPicker (juce::Component* target, juce::Point<int> p)
{
    auto* host = FloatingHostFor (target);
    if (host == nullptr)
        return;

    // Cleared on each opening, so that a dismissal is not taken for the previous pick.
    mPicked = false;
    if (! listening)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    listening = true;
    // The point is relative to the target, while the picker's bounds are relative to the host.
    const auto at = host->getLocalPoint (target, p);
    setVisible (true);
    host->addAndMakeVisible (this);
    toFront (false);
    setBounds (at.x, at.y, WIDTH, HEIGHT);
}

void ColorPicker::mouseDown (const juce::MouseEvent& e)
{
    // A press caught by the global listener is relative to the component it hit, so it is
    // converted first.
    const auto point = e.getEventRelativeTo (this).getPosition();
    // The button reports through buttonClicked on release; closing on the press would remove it
    // before that.
    if (mRandomButton.getBounds().contains (point))
        return;
    if (point.x >= 0 && point.y >= 0 && point.x < getWidth() && point.y < getHeight())
    {
        const auto pixel = getImage().getPixelAt (point.x, point.y);
        // A press on the border fails this test and closes the picker without a pick, just as one
        // outside it does.
        if (pixel.getAlpha() == 255)
        {
            mColour = pixel;
            mRandom = false;
            mPicked = true;
        }
    }
    Close();
}

void ColorPicker::buttonClicked (juce::Button*)
{
    // mColour keeps its old value here, so listeners have to look at mRandom first.
    mRandom = true;
    mPicked = true;
    Close();
}

void ColorPicker::Close()
{
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    // Delivered asynchronously, so listeners run after the picker has left its parent and the
    // global listener is gone.
    sendChangeMessage();
    if (listening)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    listening = false;
}

//==============================================================================
PopupColorPicker::PopupColorPicker()
    : juce::PopupMenu::CustomComponent (true)
{
    addAndMakeVisible (mPicker);
    mPicker.setBounds (0, 0, ColorPicker::WIDTH, HEIGHT_WITHOUT_RANDOM);
}

void PopupColorPicker::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = mPicker.getWidth();
    // The menu asks for this size when it lays out its items, so mShowRandomButton has to be set
    // before the menu is shown.
    idealHeight = mShowRandomButton ? ColorPicker::HEIGHT : HEIGHT_WITHOUT_RANDOM;
}
