// libFuzzer target for image bytes the shell did not make: any bytes go through the checked decoder, the deferred
// PNG reader (decoded as a paint would) and a module's image call on a real instance, whose frame is then painted.
// A broken image must be an empty frame, never a crash, a hang or an allocation past the image caps.
//
// Before the corpus is read, a JPEG and a PNG of noise, whole and cut short by 10 to 40 bytes (the shapes that once
// crashed JUCE's decoders), are written into the corpus folder as seeds.

#include "FuzzInstance.h"

#include "core/base/CheckedImage.h"
#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "displays/KXImage.h"
#include "editor/GuiManager.h"
#include "gui/DeferredImage.h"
#include "gui/KXContainer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
/** The module-side record of the image the input goes to. */
struct ImageRecord : ModuleImage
{
    ImageRecord() { std::strncpy (name, "fuzzed", NAME_BYTES - 1); }
};

/** The host interface exists once a module is loaded: an instance in a home with the package installed where the
    shell looks for it. */
struct ModuleInstance
{
    ModuleInstance()
        : home (fuzz::MakeHomeWithPackage ("image", PLINKETT_PACKAGE_PATH)), processor (createPluginFilter())
    {
    }

    juce::File home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor;
};

/** Reads every pixel's row once, as drawing does: a deferred image decodes here. */
void Touch (const juce::Image& image)
{
    if (! image.isValid())
        return;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    volatile juce::uint8 sum = 0;
    for (int y = 0; y < pixels.height; ++y)
        sum = (juce::uint8) (sum + pixels.getLinePointer (y)[0]);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ((*argv)[i]);
        if ((*argv)[i][0] == '-' || ! folder.isDirectory())
            continue;
        juce::Image noise (juce::Image::RGB, 24, 24, false);
        juce::Random random (24);
        for (int y = 0; y < noise.getHeight(); ++y)
            for (int x = 0; x < noise.getWidth(); ++x)
                noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
        juce::JPEGImageFormat jpeg;
        juce::PNGImageFormat png;
        for (auto* format : { static_cast<juce::ImageFileFormat*> (&jpeg), static_cast<juce::ImageFileFormat*> (&png) })
        {
            juce::MemoryOutputStream out;
            format->writeImageToStream (noise, out);
            const auto name = juce::String ("noise") + format->getFormatName().toLowerCase();
            for (size_t cut : { 0, 10, 20, 40 })
                folder.getChildFile (name + "-cut" + juce::String ((int) cut))
                    .replaceWithData (out.getData(), out.getDataSize() - cut);
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* instance = new ModuleInstance();
    static ImageRecord record;
    auto* core = static_cast<KxpluginAudioProcessor*> (instance->processor.get())->GetCore();
    auto* host = core->GetHost();
    static const KXHandle handle = [host] {
        const auto made = host->ModuleImage_CreateImageGUIObject (&record, true);
        host->ModuleComponent_SetSize (made, 32, 32);
        return made;
    }();

    Touch (DecodeCheckedImage (data, size));
    Touch (DeferredImage::FromPng (data, size));
    if (auto drawable = CheckedDrawable (data, size, "fuzzed"))
        drawable->getDrawableBounds();

    host->ModuleImage_AddImageFromMemory (handle, data, (long) size);
    if (auto* container = core->GetGuiManager()->GetContainer())
        if (auto* image = dynamic_cast<KXImage*> (container->GetKXComponent (handle).get()))
            for (int frame = 0; frame < host->ModuleImage_GetNumberOfFrames (handle); ++frame)
            {
                host->ModuleImage_SetCurrentFrame (handle, frame);
                juce::Image canvas (juce::Image::ARGB, 32, 32, true);
                juce::Graphics g (canvas);
                image->paint (g);
            }
    host->ModuleImage_Clear (handle);
    return 0;
}
