#include "store/Catalog.h"

#include "core/BoundedValueTreeReader.h"
#include "core/MessageConstants.h"
#include "core/UtilityFunctions.h"
#include "prefs/KXPrefs.h"

namespace
{
juce::String ProductFolderName()
{
    return KXPrefs::get()->mProductFolderName;
}

void CreateFolder (const juce::File& folder)
{
    if (! folder.createDirectory())
        juce::Logger::writeToLog ("Catalog: unable to create folder " + folder.getFullPathName());
}
} // namespace

Catalog::Catalog() = default;

Catalog::~Catalog()
{
    if (bWriteCatalogOnDestroy)
        WriteCatalog();
}

juce::String Catalog::GetProductCacheFolder (const juce::String& subFolder)
{
    auto path = GetUserFolder (false, true) + "/" + ProductFolderName() + "/Cache/";
    if (subFolder.isNotEmpty())
        path << subFolder << "/";
    return path;
}

juce::String Catalog::GetLocalProductFolder (const juce::String& subFolder, bool useMachineLevelArea)
{
    return GetUserFolder (useMachineLevelArea, true) + "/" + ProductFolderName() + "/" + subFolder + "/";
}

juce::String Catalog::GetSettingsFolder()
{
    return GetLocalProductFolder ("Settings", false);
}

juce::String Catalog::GetProductCatalogCacheFile (bool useMachineLevelArea)
{
    return GetUserFolder (useMachineLevelArea, true) + "/" + ProductFolderName() + "/Cache/Catalog.db";
}

void Catalog::PrepareFolders()
{
    productFolderName = ProductFolderName();
    imagesFolder = juce::File (GetProductCacheFolder ("Images"));
    CreateFolder (imagesFolder);
    soundsFolder = juce::File (GetProductCacheFolder ("Sounds"));
    CreateFolder (soundsFolder);
    pluginFolder = juce::File (GetLocalProductFolder ("Plugin", KXPrefs::get()->ShouldUseCommonMachineLevelArea()));
    CreateFolder (pluginFolder);
    pluginFile = pluginFolder.getChildFile ("plugindatafile");
}

juce::String Catalog::GetPluginFilePath() const
{
    return pluginFile == juce::File() ? juce::String() : pluginFile.getFullPathName();
}

//==============================================================================
void Catalog::Clear()
{
    const juce::ScopedLock sl (mLock);
    juce::Logger::writeToLog ("Catalog::Clear()");
    catalog_update_date = {};
    catalog_email = {};
    mItems.removeAllChildren (nullptr);
}

void Catalog::ReadCatalog()
{
    const juce::ScopedLock sl (mLock);
    Clear();

    const auto path = GetProductCatalogCacheFile (KXPrefs::get()->ShouldUseCommonMachineLevelArea());
    juce::Logger::writeToLog ("Catalog::ReadCatalog() " + path + " - Enter ");

    const juce::File file (path);
    if (file.existsAsFile())
    {
        juce::ValueTree root;
        juce::String error;
        if (! BoundedValueTreeReader::ReadFile (file, root, error))
        {
            juce::Logger::writeToLog ("Catalog::ReadCatalog() ignoring damaged cache: " + error);
        }
        else
        {
            catalog_update_date = root.getProperty ("catalog_update_date").toString();
            catalog_email = root.getProperty ("catalog_email").toString();
            auto data = root.getChildWithName ("data");
            if (data.isValid())
            {
                mItems = data.createCopy();
                sendActionMessage (CATALOG_READY);
            }
        }
    }
    sendActionMessage (CATALOG_READ_FROM_DISK);
}

bool Catalog::WriteCatalog()
{
    const juce::ScopedLock sl (mLock);
    const juce::File file (GetProductCatalogCacheFile (KXPrefs::get()->ShouldUseCommonMachineLevelArea()));
    juce::Logger::writeToLog ("Catalog::Write() " + file.getFullPathName() + " - Enter ");

    juce::ValueTree root ("catalog");
    root.setProperty ("catalog_update_date", catalog_update_date, nullptr);
    root.setProperty ("catalog_email", catalog_email, nullptr);
    root.appendChild (mItems.createCopy(), nullptr);

    juce::MemoryOutputStream bytes;
    root.writeToStream (bytes);

    CreateFolder (file.getParentDirectory());
    juce::TemporaryFile temp (file);
    if (! temp.getFile().replaceWithData (bytes.getData(), bytes.getDataSize()) || ! temp.overwriteTargetFileWithTemporary())
    {
        juce::Logger::writeToLog ("Catalog::Write() failed to write " + file.getFullPathName());
        return false;
    }
    return true;
}

int Catalog::NumItems() const
{
    const juce::ScopedLock sl (mLock);
    return mItems.getNumChildren();
}

//==============================================================================
void Catalog::ReadyUpdatedPluginForLoadingIfAvailable()
{
    const auto update = pluginFolder.getChildFile ("plugindatafile_update");
    if (pluginFolder == juce::File() || ! update.existsAsFile())
        return;

    if (update.getSize() == 0)
    {
        juce::Logger::writeToLog ("Catalog: deleting empty module update " + update.getFullPathName());
        update.deleteFile();
        return;
    }

    if (update.moveFileTo (pluginFile))
        juce::Logger::writeToLog ("Catalog: installed module update " + pluginFile.getFullPathName());
    else
        juce::Logger::writeToLog ("Catalog: unable to install module update " + update.getFullPathName());
}

bool Catalog::DownloadProduct (const juce::String& productId, bool)
{
    if (productId.isEmpty())
    {
        juce::Logger::writeToLog ("Catalog::DownloadProduct: no product id");
        return false;
    }
    const juce::ScopedLock sl (mLock);
    mQueuedDownloads.addIfNotAlreadyThere (productId);
    return true;
}

juce::StringArray Catalog::GetQueuedDownloads() const
{
    const juce::ScopedLock sl (mLock);
    return mQueuedDownloads;
}
