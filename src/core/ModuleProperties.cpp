#include "core/ModuleProperties.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/base/FileLayer.h"
#include "core/base/TemporarySibling.h"
#include "core/KXCore.h"
#include "core/interface/KXModule.h"
#include "store/Catalog.h"

#include <sys/stat.h>

#include <cstring>

namespace
{
const juce::Identifier TREE_TYPE ("plugin_properties");
constexpr const char* FILE_NAME = "plugin_properties";
constexpr mode_t NEW_FILE_MODE = 0644;
/** No sane settings file comes near this; a larger one is read as damaged. */
constexpr juce::int64 MAX_FILE_BYTES = 64 * 1024 * 1024;

/** An empty key can name no property of a value tree. */
bool IsUsableKey (const juce::String& key)
{
    return key.isNotEmpty();
}
} // namespace

std::function<void()> ModuleProperties::beforeRenameForTests;

ModuleProperties::ModuleProperties (KXCore* c) : core (c) {}

juce::File ModuleProperties::GetPropertiesFile()
{
    return juce::File (Catalog::GetSettingsFolder()).getChildFile (FILE_NAME);
}

juce::int64 ModuleProperties::GetModificationTimeMs (const juce::File& file)
{
    struct stat info {};
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}

//==============================================================================
void ModuleProperties::LoadProperties()
{
    const auto file = GetPropertiesFile();
    const juce::ScopedLock sl (lock);
    propertiesFile = file.getFullPathName();

    if (! file.existsAsFile())
        return;

    juce::ValueTree loaded;
    // Through the file layer: one that cannot be read is never written over, a damaged one is moved aside.
    if (FileLayer::ReadTree (file, MAX_FILE_BYTES, loaded, BoundedValueTreeReader::MAX_NODES).IsRead())
    {
        tree = loaded;
    }
    else
    {
        juce::Logger::writeToLog ("Invalid plugin_properties file.  Resetting.");
        tree = juce::ValueTree (TREE_TYPE);
    }

    propertiesTime = GetModificationTimeMs (file);
}

bool ModuleProperties::SaveProperties()
{
    const auto file = GetPropertiesFile();
    const juce::ScopedLock sl (lock);
    EnsureTree();

    if (! file.getParentDirectory().createDirectory())
    {
        juce::Logger::writeToLog ("ModuleProperties::SaveProperties: cannot create " + file.getParentDirectory().getFullPathName());
        return false;
    }

    juce::MemoryOutputStream bytes;
    tree.writeToStream (bytes);
    // Hidden and held while it is written, so a start clears it when a kill leaves it, and only then; through the
    // file layer, so a file that could not be read is never written over.
    FileLayer::WriteOptions options;
    options.newFileMode = NEW_FILE_MODE;
    const auto result = FileLayer::WriteStreamed (
        file,
        [this, &bytes] (TemporarySibling& temp, juce::String&) {
            if (! temp.Write (bytes.getData(), bytes.getDataSize()))
                return false;
            if (beforeRenameForTests)
                beforeRenameForTests();
            return true;
        },
        options);
    if (! result.Saved())
    {
        juce::Logger::writeToLog ("ModuleProperties::SaveProperties: cannot replace " + file.getFullPathName() + ": "
                                  + result.cause);
        return false;
    }

    propertiesFile = file.getFullPathName();
    propertiesTime = GetModificationTimeMs (file);
    return true;
}

void ModuleProperties::CheckForChanges()
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock sl (lock);
        if (propertiesFile.isEmpty())
            return;

        const juce::File file (propertiesFile);
        if (! file.existsAsFile())
            return;

        if (GetModificationTimeMs (file) == propertiesTime)
            return;
    }

    LoadProperties();

    if (auto* module = core != nullptr ? core->mModule.load() : nullptr)
        module->Notify (nullptr, NOTIFY_PROPERTIES_RELOADED, 0, 0, 0, 0.0, nullptr);
}

//==============================================================================
void ModuleProperties::EnsureTree()
{
    if (! tree.isValid())
        tree = juce::ValueTree (TREE_TYPE);
}

bool ModuleProperties::HasProperty (const juce::String& key) const
{
    const juce::ScopedLock sl (lock);
    return IsUsableKey (key) && tree.isValid() && tree.hasProperty (key);
}

bool ModuleProperties::RemoveProperty (const juce::String& key)
{
    const juce::ScopedLock sl (lock);
    if (! IsUsableKey (key) || ! tree.isValid() || ! tree.hasProperty (key))
        return false;

    tree.removeProperty (key, nullptr);
    SaveProperties();
    return true;
}

juce::var ModuleProperties::GetProperty (const juce::String& key) const
{
    const juce::ScopedLock sl (lock);
    if (! IsUsableKey (key) || ! tree.isValid())
        return {};
    return tree.getProperty (key);
}

int ModuleProperties::GetPropertyDataSize (const juce::String& key) const
{
    const juce::ScopedLock sl (lock);
    if (! IsUsableKey (key) || ! tree.isValid())
        return 0;
    if (const auto* block = tree.getProperty (key).getBinaryData())
        return (int) block->getSize();
    return 0;
}

bool ModuleProperties::GetPropertyData (const juce::String& key, char* dest) const
{
    const juce::ScopedLock sl (lock);
    if (! IsUsableKey (key) || ! tree.isValid())
        return false;

    const auto* block = tree.getProperty (key).getBinaryData();
    if (block == nullptr)
        return false;

    if (block->getSize() > 0 && dest != nullptr)
        std::memcpy (dest, block->getData(), block->getSize());
    return true;
}

void ModuleProperties::SetProperty (const juce::String& key, const juce::var& value)
{
    if (! IsUsableKey (key))
    {
        juce::Logger::writeToLog ("ModuleProperties::SetProperty: an empty key is refused");
        return;
    }

    // Only plain values are kept; objects, arrays, binary data and methods would not survive the file. The value is
    // rebuilt from its kind rather than copied: a module's value carries the module's own type functions, which
    // would still be called to copy, write and destroy it after the module library is unloaded.
    juce::var stored;
    if (value.isInt())
        stored = (int) value;
    else if (value.isBool())
        stored = (bool) value;
    else if (value.isDouble())
        stored = (double) value;
    else if (value.isInt64())
        stored = (juce::int64) value;
    else if (value.isString())
        stored = juce::String::fromUTF8 (value.toString().toRawUTF8());

    const juce::ScopedLock sl (lock);
    EnsureTree();
    tree.setProperty (key, stored, nullptr);
    SaveProperties();
}

void ModuleProperties::SetPropertyData (const juce::String& key, const char* data, int size)
{
    if (! IsUsableKey (key) || size < 0 || (size > 0 && data == nullptr))
    {
        juce::Logger::writeToLog ("ModuleProperties::SetPropertyData: refused for key '" + key + "', size "
                                  + juce::String (size));
        return;
    }

    const juce::ScopedLock sl (lock);
    EnsureTree();
    tree.setProperty (key, juce::var (juce::MemoryBlock (data, (size_t) size)), nullptr);
    SaveProperties();
}
