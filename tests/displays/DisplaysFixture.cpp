/*
 * Runs a plug-in instance with its panel visible in a plain window, and builds skins, images and
 * mouse events in memory for the tests. SetUp starts the instance before taking the core and host
 * pointers that later steps use. Handles passed through Made are freed in TearDown while the
 * instance still runs. Images and skins both reach the resource store under an identifier derived
 * from text.
 */
#include "DisplaysFixture.h"

#include "gui/KXComponent.h"
#include "gui/ResourceManager.h"
#include "prefs/KXPrefs.h"

#include <X11/Xlib.h>

void ShowOnTestDisplay (juce::Component& window)
{
    // JUCE installs no X error handler outside a JUCE application, and without a window manager on the display
    // some window properties name atoms that do not exist yet; Xlib's default handler would end the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // The window needs a native peer as well as visibility, because JUCE reports a component as
    // showing only when its top-level parent has one.
    window.addToDesktop (0);
    window.setVisible (true);
}

void ShowPanelOnTestDisplay (juce::Component& window, KXCore& core)
{
    auto* gui = core.GetGuiManager();
    window.setBounds (0, 0, 600, 400);
    window.addAndMakeVisible (gui);
    gui->setBounds (window.getLocalBounds());
    core.GetContainer()->setBounds (0, 0, 600, 400);
    core.GetContainer()->setVisible (true);
    ShowOnTestDisplay (window);
}

void DisplaysTest::SetUp()
{
    InstanceFixture::SetUp();
    // A fatal failure inside StartInstance only leaves that function; the wrapper makes SetUp
    // return too, before the pointers are taken.
    ASSERT_NO_FATAL_FAILURE (StartInstance (&module, 8));
    core = &Core();
    host = &Host();
    ShowPanelOnTestDisplay (window, *core);
    ASSERT_TRUE (Container().isShowing());
}

void DisplaysTest::TearDown()
{
    for (auto handle : handles)
        host->ModuleComponent_FreeComponent (handle);
    // The window does not own the GUI component, so it lets go of it before the base class ends
    // the instance.
    window.removeChildComponent (core->GetGuiManager());
    window.removeFromDesktop();
    InstanceFixture::TearDown();
}

// A zero handle is passed through but not stored. Each call stores one entry, so hand in a handle
// once.
KXHandle DisplaysTest::Made (KXHandle handle)
{
    if (handle != 0)
        handles.push_back (handle);
    return handle;
}

void DisplaysTest::AddImage (const juce::String& id, int width, int height,
                             const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // The inner scope ends the drawing context before the image is encoded.
        juce::Graphics g (image);
        draw (g);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    ResourceManager::AddResource (new CorvResource (ResourceManager::IdFromText (id), CorvResource::TYPE_IMAGE,
                                                    out.getMemoryBlock()));
}

juce::ValueTree DisplaysTest::Skin (const juce::String& skinId,
                                    const std::vector<std::pair<juce::String, juce::String>>& sections)
{
    juce::ValueTree skin ("skin");
    skin.setProperty ("ID", skinId, nullptr);
    skin.setProperty ("Name", skinId, nullptr);
    juce::ValueTree sectionsNode ("Sections");
    // Repeated section names append separate nodes, and SetItemProperty then reaches only the
    // first.
    for (auto& [sectionName, imageId] : sections)
    {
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

// ValueTree copies share their data, so edits through these local nodes change the caller's skin.
void DisplaysTest::SetItemProperty (juce::ValueTree& skin, const juce::String& section, const juce::String& item,
                                    const juce::String& property, const juce::var& value)
{
    auto sections = skin.getOrCreateChildWithName ("Sections", nullptr);
    auto sectionNode = sections.getOrCreateChildWithName (section, nullptr);
    sectionNode.getOrCreateChildWithName (item, nullptr).setProperty (property, value, nullptr);
}

bool DisplaysTest::GiveSkin (KXComponent& display, const juce::String& id, const juce::ValueTree& skinTree)
{
    juce::MemoryOutputStream out;
    // This stores a snapshot; later edits to the tree need another GiveSkin call.
    skinTree.writeToStream (out);
    const auto uuid = ResourceManager::IdFromText (id);
    ResourceManager::AddResource (new CorvResource (uuid, CorvResource::TYPE_SKIN, out.getMemoryBlock()));
    return display.LoadSkin (uuid);
}

juce::MouseEvent DisplaysTest::Event (juce::Component& widget, juce::Point<int> at, juce::ModifierKeys mods,
                                      int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // The press position and time equal the current ones, so the event never looks like a drag.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &widget, &widget, now, at.toFloat(), now, clicks, false);
}

juce::Colour DisplaysTest::PixelAt (juce::Component& component, juce::Point<int> at)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false).getPixelAt (at.x, at.y);
}

bool DisplaysTest::TakesClicks (const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks (self, children);
    return self;
}
