/*
 * Supplies what the control tests share: a running plug-in instance, generated images and skins in
 * the resource store, pixel counts and made-up mouse events. SetUp fills the core and host
 * pointers that the rest relies on, and TearDown frees the recorded controls while the instance
 * still exists. Press, DragTo and Release share the press point, the last point and a dragged
 * flag, so a gesture must begin with Press. Events go straight to the widget's handlers and don't
 * pass through JUCE's own mouse dispatch.
 */
#include "ControlsFixture.h"

#include "controls/EnvelopeParts.h"
#include "controls/KXButton.h"
#include "gui/KXComponent.h"
#include "gui/ResourceManager.h"
#include "prefs/KXPrefs.h"

#include <cstdlib>

void ControlsTest::SetUp()
{
    InstanceFixture::SetUp();
    // A failed start leaves SetUp here, so the pointers below are not taken from an instance that
    // never came up.
    ASSERT_NO_FATAL_FAILURE (StartInstance (&module, 8));
    core = &Core();
    host = &Host();
    Container().setSize (600, 400);
}

void ControlsTest::TearDown()
{
    // Controls must go before the base fixture ends the instance, since the host frees them. After
    // a failed start the list is empty and the null host is not touched.
    for (auto handle : handles)
        host->ModuleComponent_FreeComponent (handle);
    InstanceFixture::TearDown();
}

KXHandle ControlsTest::Made (KXHandle handle)
{
    // A handle of 0 means that no control was made; it is passed back but not kept for freeing.
    if (handle != 0)
        handles.push_back (handle);
    return handle;
}

juce::String ControlsTest::AddImage (const juce::String& id, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // The temporary graphics context ends with this statement, so the drawing is complete before
    // the image is encoded.
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    ResourceManager::AddResource (new CorvResource (ResourceManager::IdFromText (id), CorvResource::TYPE_IMAGE,
                                                    out.getMemoryBlock()));
    return id;
}

juce::Image ControlsTest::Paint (KXButton& button, bool mouseOver)
{
    // The image starts out cleared, so an alpha of 0 later means that nothing was painted there.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    // The button-down argument stays false; a test that wants the pushed look sets pressInProgress
    // on the button.
    button.paintButton (g, mouseOver, false);
    return image;
}

int ControlsTest::Ink (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Tolerates smoothed edges: alpha must exceed 200 and each channel be less than 40
            // away. For pure blue, (30, 20, 230) counts and (60, 0, 255) does not.
            if (p.getAlpha() > 200 && std::abs (p.getRed() - colour.getRed()) < 40
                && std::abs (p.getGreen() - colour.getGreen()) < 40 && std::abs (p.getBlue() - colour.getBlue()) < 40)
                ++count;
        }
    return count;
}

juce::ValueTree ControlsTest::SkinWithSections (const juce::String& skinId, const juce::StringArray& sections,
                                                int size, juce::Colour colour)
{
    juce::ValueTree skin ("skin");
    skin.setProperty ("ID", skinId, nullptr);
    skin.setProperty ("Name", skinId, nullptr);
    juce::ValueTree sectionsNode ("Sections");
    int n = 0;
    for (auto& sectionName : sections)
    {
        // Image ids are the skin id plus a four-digit hex counter starting at 1: for skin "0b" the
        // first section gets "0b0001" and the eleventh "0b000b".
        const auto imageId = skinId + juce::String::toHexString (++n).paddedLeft ('0', 4);
        AddImage (imageId, size, size, colour);
        juce::ValueTree section (sectionName);
        juce::ValueTree item ("normal");
        item.setProperty ("Type", "image", nullptr);
        item.setProperty ("ID", imageId, nullptr);
        section.appendChild (item, nullptr);
        sectionsNode.appendChild (section, nullptr);
    }
    skin.appendChild (sectionsNode, nullptr);
    return skin;
}

bool ControlsTest::GiveSkin (KXComponent& control, const juce::String& id, const juce::ValueTree& skinTree)
{
    // The skin is stored in ValueTree's binary form under the identifier that LoadSkin is then
    // given; the result is that of LoadSkin.
    juce::MemoryOutputStream out;
    skinTree.writeToStream (out);
    const auto uuid = ResourceManager::IdFromText (id);
    ResourceManager::AddResource (new CorvResource (uuid, CorvResource::TYPE_SKIN, out.getMemoryBlock()));
    return control.LoadSkin (uuid);
}

juce::MouseEvent MakeMouseEvent (juce::Component& widget, juce::Point<int> at, juce::Point<int> pressedAt,
                                 juce::ModifierKeys mods, bool wasDragged, int clicks)
{
    // Event time and press time are the same instant, so a gesture built here carries no duration
    // of its own.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &widget, &widget, now, pressedAt.toFloat(), now, clicks, wasDragged);
}

void ControlsTest::Press (juce::Component& widget, juce::Point<int> at, juce::ModifierKeys mods)
{
    pressPoint = lastPoint = at;
    dragged = false;
    widget.mouseDown (Event (widget, at, at, mods));
}

void ControlsTest::DragTo (juce::Component& widget, juce::Point<int> at, juce::ModifierKeys mods)
{
    lastPoint = at;
    // Once the pointer has left the press point the flag stays set, even if a later drag returns
    // there.
    dragged = dragged || at != pressPoint;
    widget.mouseDrag (Event (widget, at, pressPoint, mods, dragged));
}

void ControlsTest::Release (juce::Component& widget, juce::ModifierKeys mods)
{
    // Releases where the last press or drag left the pointer, so callers pass no position.
    widget.mouseUp (Event (widget, lastPoint, pressPoint, mods, dragged));
}

void ControlsTest::Click (juce::Component& widget, juce::ModifierKeys mods)
{
    Press (widget, widget.getLocalBounds().getCentre(), mods);
    Release (widget, mods);
}

void DragSegmentNode (SegmentNode& node, juce::Point<int> from, std::initializer_list<juce::Point<int>> path)
{
    const auto mods = juce::ModifierKeys::leftButtonModifier;
    // Converts envelope to node coordinates and reads the node's position anew on every call, as
    // the node moves during the drag. With the node at (40, 10), the point (50, 15) becomes (10,
    // 5); once the node is at (60, 10), the same point becomes (-10, 5).
    auto local = [&node] (juce::Point<int> p) { return p - node.getPosition(); };
    node.mouseDown (MakeMouseEvent (node, local (from), local (from), mods));
    auto last = from;
    for (auto p : path)
    {
        node.mouseDrag (MakeMouseEvent (node, local (p), local (from), mods, true));
        last = p;
    }
    // Counts as dragged only if the path ends away from its start; an empty path amounts to a
    // plain click.
    node.mouseUp (MakeMouseEvent (node, local (last), local (from), mods, last != from));
}
