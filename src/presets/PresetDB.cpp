#include "presets/PresetDB.h"

#include "core/BoundedValueTreeReader.h"
#include "prefs/KXApplicationProperties.h"
#include "prefs/KXPrefs.h"

namespace
{
const char* const FACTORY_PRESET_FOLDER = "Factory Presets";
const char* const FAVORITES_FILE = "Favorites-And-Recents.xml";

juce::String WithTrailingSlash (const juce::String& path)
{
    return path.endsWithChar ('/') ? path : path + "/";
}
} // namespace

PresetDB::PresetDB() : juce::Thread ("Preset Scanner") {}

PresetDB::~PresetDB()
{
    stopThread (STOP_TIMEOUT_MS);
}

void PresetDB::run()
{
    while (! threadShouldExit())
        wait (-1);
}

void PresetDB::StartScanner()
{
    startThread();
    mScannerStarted = true;
}

//==============================================================================
juce::String PresetDB::GetDefaultPresetFolder()
{
    return KXPrefs::get()->GetUserApplicationFolder ("Presets", false) + "/";
}

juce::String PresetDB::GetFactoryPresetFolder()
{
    auto* prefs = KXPrefs::get();
    return prefs->GetUserApplicationFolder (FACTORY_PRESET_FOLDER, prefs->ShouldUseCommonMachineLevelArea()) + "/";
}

juce::String PresetDB::GetUserPresetPath() const
{
    const juce::ScopedLock sl (mLock);
    return mUserPresetFolder.isNotEmpty() ? mUserPresetFolder : GetDefaultPresetFolder();
}

bool PresetDB::SetUserPresetPath (const juce::String& path, bool)
{
    if (path.isEmpty())
        return false;

    const juce::File folder (path);
    const juce::File factory (GetFactoryPresetFolder());
    if (folder == factory)
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset path to the factory preset folder!");
        return false;
    }
    if (folder.isAChildOf (factory))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset folder to be inside of the factory preset folder!");
        return false;
    }

    {
        const juce::ScopedLock sl (mLock);
        mUserPresetFolder = folder.isDirectory() ? WithTrailingSlash (folder.getFullPathName())
                                                 : GetDefaultPresetFolder();
    }

    if (auto* settings = KXPrefs::get()->mAppProperties->getUserSettings())
        settings->setValue ("UserPresetFolder", GetUserPresetPath());

    StartScanner();
    return true;
}

//==============================================================================
void PresetDB::Load()
{
    juce::Logger::writeToLog ("PresetDB::Load() enter");

    const juce::File folder (GetUserPresetPath());
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.presetdb"))
    {
        juce::ValueTree tree;
        juce::String error;
        if (! BoundedValueTreeReader::ReadFile (file, tree, error))
        {
            juce::Logger::writeToLog ("PresetDB::Load: deleting unreadable cache " + file.getFullPathName() + " ("
                                      + error + ")");
            file.deleteFile();
            continue;
        }

        TPresetCollection collection;
        collection.id = tree.getProperty ("Collection_ID").toString();
        collection.name = tree.getProperty ("Collection_Name").toString();
        collection.legalName = juce::File::createLegalFileName (collection.name);
        collection.presetTree = tree.getChildWithName ("Collection_PresetTree");
        collection.path = file.getFullPathName();

        if (collection.presetTree.isValid() && collection.name.isNotEmpty())
        {
            const juce::ScopedLock sl (mLock);
            mCollections.add (collection);
        }
        else
        {
            juce::Logger::writeToLog ("PresetDB::Load: deleting incomplete cache " + file.getFullPathName());
            file.deleteFile();
        }
    }

    LoadRecentsAndFavorites();
    GetCollectionFolderIndex (juce::File (GetUserPresetPath()).getFileName());

    juce::Logger::writeToLog ("PresetDB::Load() exit");
}

void PresetDB::LoadRecentsAndFavorites()
{
    const auto file = juce::File (GetUserPresetPath()).getChildFile (FAVORITES_FILE);
    if (! file.existsAsFile())
        return;

    auto xml = juce::parseXML (file);
    if (xml == nullptr)
    {
        juce::Logger::writeToLog ("PresetDB: unreadable " + file.getFullPathName());
        return;
    }
    const juce::ScopedLock sl (mLock);
    mFavoritesAndRecents = std::move (xml);
}

int PresetDB::GetCollectionFolderIndex (const juce::String& name)
{
    const juce::ScopedLock sl (mLock);
    for (int i = 0; i < mCollections.size(); ++i)
        if (mCollections.getReference (i).name == name)
            return i;

    TPresetCollection collection;
    collection.id = juce::Uuid().toString();
    collection.name = name;
    collection.legalName = juce::File::createLegalFileName (name);
    collection.presetTree = juce::ValueTree ("Collection_PresetTree");
    collection.path = juce::File (GetUserPresetPath()).getChildFile (collection.legalName + ".presetdb").getFullPathName();
    mCollections.add (collection);
    return mCollections.size() - 1;
}

int PresetDB::NumCollections() const
{
    const juce::ScopedLock sl (mLock);
    return mCollections.size();
}

TPresetCollection PresetDB::GetCollection (int index) const
{
    const juce::ScopedLock sl (mLock);
    return mCollections[index];
}
