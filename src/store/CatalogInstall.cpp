// Installing finished product downloads: preset packs, the module package and other products.

#include "store/Catalog.h"

#include "core/base/CheckedZip.h"
#include "core/base/FileLayer.h"
#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "core/base/BoundedFile.h"
#include "core/base/TemporarySibling.h"
#include "core/loading/ModulePackage.h"
#include "prefs/KXPrefs.h"

namespace
{
void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

/** A product's name or a path for a log line: store text is quoted, so it cannot forge lines of its own. */
juce::String Quoted (const juce::String& text)
{
    return OutsideText::QuoteForLog (text, 256);
}

juce::String Quoted (const juce::File& file)
{
    return Quoted (file.getFullPathName());
}

/** Copies `source` over `target` through a temporary sibling, so `target` is replaced whole or not at all; a copy
    killed midway leaves a hidden sibling that the next start clears. */
bool ReplaceWithCopy (const juce::File& source, const juce::File& target)
{
    constexpr int COPY_BYTES = 65536;
    constexpr mode_t NEW_FILE_MODE = 0644;
    juce::String notRegular;
    if (! BoundedFile::IsRegular (source, notRegular))
        return false;
    juce::FileInputStream in (source);
    if (! in.openedOk())
        return false;
    FileLayer::WriteOptions options;
    options.newFileMode = NEW_FILE_MODE;
    return FileLayer::WriteStreamed (
               target,
               [&in] (TemporarySibling& temp, juce::String& error) {
                   juce::HeapBlock<char> buffer (COPY_BYTES);
                   for (;;)
                   {
                       const auto count = in.read (buffer.get(), COPY_BYTES);
                       if (count < 0)
                       {
                           error = "cannot read the download";
                           return false;
                       }
                       if (count == 0)
                           break;
                       if (! temp.Write (buffer.get(), (size_t) count))
                           return false;
                   }
                   return ! in.getStatus().failed() && in.isExhausted();
               },
               options)
        .Saved();
}

/** Deletes everything in `folder` but `keep`; false when something could not be deleted. */
bool EmptyFolderBut (const juce::File& folder, const juce::File& keep)
{
    bool emptied = true;
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (child != keep)
            emptied = child.deleteRecursively (false) && emptied;
    return emptied;
}
} // namespace

bool Catalog::SaveProductFromDownloadFile (TCatItem item, bool zipped, juce::String fileName, juce::int64 expectedBytes)
{
    const juce::File partial (GetProductUnfinishedDownloadFile (item, true));
    if (! partial.existsAsFile() || partial.getSize() <= 0)
    {
        Log ("Catalog::SaveProductFromDownloadFile: Does not exist or is 0 KB " + Quoted (partial));
        return false;
    }
    if (expectedBytes > 0 && partial.getSize() != expectedBytes)
    {
        Log ("Catalog::SaveProductFromDownloadFile: " + Quoted (partial) + " holds "
             + juce::String (partial.getSize()) + " bytes, the server sent " + juce::String (expectedBytes));
        return false;
    }
    // Read by name below (archives, copies): only a regular file, opened without waiting on a pipe.
    if (juce::String problem; ! BoundedFile::IsRegular (partial, problem))
    {
        Log ("Catalog::SaveProductFromDownloadFile: Could not open file " + Quoted (partial) + " (" + problem + ")");
        return false;
    }

    const juce::ScopedLock sl (mLock);
    TCatItem held;
    const int index = GetItemByID (item.productID, held);
    if (index < 0)
    {
        // Said, never silent: the download stays for a later attempt once the catalog holds the product again.
        Log ("Catalog::SaveProductFromDownloadFile: " + Quoted (item.name) + " (ID " + Quoted (item.productID)
             + ") is not in the catalog; not installed");
        return false;
    }

    bool installed = false;
    juce::String message;
    if (item.productType == "presets")
    {
        juce::ZipFile archive (partial);
        if (importPresetPack != nullptr && importPresetPack (archive, item.name, true))
        {
            auto* prefs = KXPrefs::get();
            item.filePath = prefs->GetUserApplicationFolder ("Factory Presets", prefs->ShouldUseCommonMachineLevelArea())
                            + "/" + OutsideText::LegalPathComponent (item.name);
            installed = true;
        }
        else
        {
            Log ("Failed to import preset pack " + Quoted (item.name));
        }
    }
    else if (item.productType == "plugins"
             && CatItemSortByIDNumericallyLowToHigh::IDNumber (item.productID)
                    == CatItemSortByIDNumericallyLowToHigh::IDNumber (KXPrefs::get()->mModuleProductID))
    {
        // Only this plug-in's own module product becomes the module data file; another one is kept like any other
        // product, in its download folder.
        message = InstallModulePackage (item, zipped, partial);
        installed = message.isNotEmpty();
        if (installed)
        {
            item.filePath = GetPluginFilePath();
            if (item.revisionNumber != item.compatibleBuild)
                item.acquiredDate = juce::Time::getCurrentTime();
        }
    }
    else
    {
        installed = InstallOtherProduct (item, zipped, fileName, partial);
        if (installed && item.productType == "software")
            message = CATALOG_INSTALLER_DOWNLOADED;
    }

    if (installed)
    {
        item.revisionNumber = item.compatibleBuild;
        items.getReference (index) = item;
    }
    WriteCatalog();

    if (installed)
    {
        DeleteProductUnfinishedDownloadFile (item);
        if (message.isNotEmpty())
            sendActionMessage (message);
    }
    return installed;
}

juce::String Catalog::InstallModulePackage (const TCatItem& item, bool zipped, const juce::File& partial)
{
    auto target = pluginFile;
    juce::String message = CATALOG_PLUGIN_DOWNLOADED;
    // While the catalog records an installed revision, a module data file in place waits for its update copy.
    if (GetPluginModuleInfo().revisionNumber != 0 && pluginFile.existsAsFile())
    {
        target = GetPluginUpdateFile();
        message = CATALOG_PLUGIN_UPDATED;
    }

    auto package = partial;
    if (zipped)
    {
        juce::ZipFile archive (partial);
        if (archive.getNumEntries() != 1)
        {
            Log ("Bad zip file for product " + Quoted (item.name));
            return {};
        }
        const juce::File folder (GetProductCacheFolder ("Plugins"));
        package = CheckedZip::ChildOf (folder, CheckedZip::SafeParts (*archive.getEntry (0)));
        // No larger than a package is ever read, counted as it unpacks.
        juce::int64 budget = ModulePackage::MAX_FILE_BYTES;
        if (! folder.createDirectory().wasOk() || package == juce::File()
            || ! CheckedZip::WriteEntry (archive, 0, package, folder, &budget) || ! package.existsAsFile())
        {
            Log ("Failed to unzip module to : " + Quoted (target));
            return {};
        }
    }

    // Only a package signed by the maker may replace the module, and only whole.
    ModulePackage check;
    if (! check.Read (package.getFullPathName(), KXPrefs::TrustedModuleKey()))
    {
        Log ("Catalog::SaveProductFromDownloadFile: refusing module package for " + Quoted (item.name)
             + ": damaged or not signed by its maker");
        return {};
    }
    if (! ReplaceWithCopy (package, target))
    {
        Log ("Failed to write module to : " + Quoted (target));
        return {};
    }
    return message;
}

bool Catalog::InstallOtherProduct (TCatItem& item, bool zipped, const juce::String& fileName, const juce::File& partial)
{
    // The partial file lies in the download folder and stays there until the install has succeeded.
    const juce::File folder (GetProductDownloadFolder (item.productID));
    if (! EmptyFolderBut (folder, partial) || ! folder.createDirectory().wasOk())
    {
        Log ("Failed to write product to : " + Quoted (folder));
        return false;
    }

    juce::File written;
    if (zipped)
    {
        juce::ZipFile archive (partial);
        juce::StringArray skipped;
        if (! CheckedZip::ExtractAll (archive, folder, false, skipped))
        {
            Log ("Failed to unzip product to : " + Quoted (folder));
            return false;
        }
        for (const auto& name : skipped)
            Log ("Skipped unsafe entry " + name + " of product " + Quoted (item.name));
        written = folder;
    }
    else
    {
        // The server's name becomes one plain name inside the folder, never the partial file's.
        auto name = fileName.isEmpty() ? item.productID : OutsideText::LegalPathComponent (fileName);
        if (folder.getChildFile (name) == partial)
            name = OutsideText::LegalPathComponent (item.productID);
        written = folder.getChildFile (name);
        if (! ReplaceWithCopy (partial, written))
        {
            Log ("Failed to write product to : " + Quoted (written));
            return false;
        }
    }
    Log ("Wrote product file to " + Quoted (written));
    item.filePath = written.getFullPathName();
    return true;
}
