// Files dropped on the editor: presets, preset packs (ZIP archives) and the file types the module registered.

#include "editor/GuiManager.h"

#include "core/KXCore.h"
#include "core/base/BoundedFile.h"
#include "core/base/CheckedZip.h"
#include "core/base/OutsideText.h"
#include "core/interface/KXModule.h"
#include "gui/SafeMsgDialog.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetManager.h"

namespace
{
/** Dropped paths are logged whole up to this length. */
constexpr int MAX_LOGGED_PATH_CHARS = 1024;

const char* const ZIP_EXTENSION = ".zip";

juce::String PresetExtension()
{
    return "." + KXPrefs::get()->mPresetExtension;
}

/** What the check of a dropped preset pack found: the preset entries, the collection name the pack suggests, and
    the message that refuses it (empty when it passed). */
struct PackCheck
{
    int presetEntries = 0;
    juce::String collectionName;
    juce::String refusal;
};

/** The folder depth of a pack's first preset entry tells its layout: category folder and preset (the collection is
    named after the archive), or a top folder, a category folder and the preset (named after the top folder). An
    unreadable archive reads as one without entries. */
PackCheck CheckPresetPack (const juce::File& archive)
{
    const auto extension = PresetExtension();
    PackCheck check;
    // The archive is read by its name: only a regular file, opened without waiting on a pipe.
    if (juce::String problem; ! BoundedFile::IsRegular (archive, problem))
    {
        check.refusal = "The dropped file cannot be read (" + problem + ").";
        return check;
    }
    juce::ZipFile zip (archive);
    juce::StringArray firstParts;
    bool haveFirst = false;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || ! entry->filename.contains (extension))
            continue;
        ++check.presetEntries;
        if (! haveFirst)
        {
            // Checked parts: a name that climbs out or is absolute counts as badly placed.
            firstParts = CheckedZip::SafeParts (*entry);
            haveFirst = true;
        }
    }

    if (check.presetEntries == 0)
    {
        check.refusal = "Could not find any presets in the imported zip file with file extension '"
                        + KXPrefs::get()->mPresetExtension + "'.";
    }
    else if (firstParts.size() != 2 && firstParts.size() != 3)
    {
        check.refusal = "Zip file has incorrect folder structure for presets! Ensure that the category folders are at "
                        "the top level of the zip file. Presets should be in the category folders.";
    }
    else if (firstParts.size() == 2)
    {
        check.collectionName = archive.getFileNameWithoutExtension();
    }
    else
    {
        const auto& top = firstParts[0];
        check.collectionName = top.containsChar ('.') ? top.upToLastOccurrenceOf (".", false, false) : top;
    }
    return check;
}
} // namespace

bool GuiManager::isInterestedInFileDrag (const juce::StringArray& files)
{
    const auto presetExtension = PresetExtension();
    for (const auto& path : files)
    {
        const auto extension = juce::File (path).getFileExtension();
        if (extension == presetExtension || extension == ZIP_EXTENSION)
            return true;
        for (const auto& registered : mDropFileExtensions)
            if (extension.equalsIgnoreCase (registered))
                return true;
    }
    return false;
}

void GuiManager::filesDropped (const juce::StringArray& files, int, int)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Logger::writeToLog (juce::String (files.size()) + " file(s) dropped.");
    const auto presetExtension = PresetExtension();
    auto* prefs = KXPrefs::get();

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& path = files[i];
        juce::Logger::writeToLog ("Dropped file #" + juce::String (i + 1) + ": " + OutsideText::QuoteForLog (path, MAX_LOGGED_PATH_CHARS));
        const juce::File file (path);
        const auto extension = file.getFileExtension();

        if (extension.equalsIgnoreCase (presetExtension) && mPresetManager != nullptr)
        {
            juce::Logger::writeToLog ("GuiManager::OnLoadFile -> " + OutsideText::QuoteForLog (path, MAX_LOGGED_PATH_CHARS));
            if ((IsPresetModified() || mPresetManager->IsCurrentPresetFactoryPreset()) && prefs->mSettings.bAskToSave)
            {
                AskToSaveChanges ("droppedPresetFile", path);
                return;
            }
            if (extension == presetExtension)
            {
                // A file that does not read leaves the current sound alone: it is read before the preset clears,
                // and that reading is the one applied.
                juce::ValueTree tree;
                juce::String error;
                if (PresetFileReader::Read (file, tree, error))
                {
                    mPresetManager->ClearPreset();
                    if (mPresetManager->LoadReadPreset (path, tree, true))
                    {
                        auto* database = PresetManager::presetDB;
                        const auto userFolder = database != nullptr ? database->GetUserPresetPath()
                                                                    : PresetDB::GetDefaultPresetFolder();
                        if (! path.containsIgnoreCase (userFolder)
                            && ! path.containsIgnoreCase (PresetDB::GetFactoryPresetFolder()))
                            OpenSaveWindow();
                        return;
                    }
                }
                else
                {
                    juce::Logger::writeToLog ("GuiManager::filesDropped: cannot read " + OutsideText::QuoteForLog (path, MAX_LOGGED_PATH_CHARS)
                                              + ": " + error);
                }
            }
        }

        if (extension.equalsIgnoreCase (ZIP_EXTENSION))
        {
            const auto check = CheckPresetPack (file);
            if (check.refusal.isNotEmpty())
            {
                DoMsgBox ("wrongZipFile", juce::translate ("Unable to import presets!"), check.refusal,
                          SafeMsgDialog::WarningIcon, false, {});
                return;
            }
            mKeptArchive = file;
            if (mMessageDialog != nullptr)
            {
                mMessageDialog->checkBox.setVisible (false);
                mMessageDialog->showGetTextBox ("importPresetName", SafeMsgDialog::QuestionIcon,
                                                "Import Preset Collection?",
                                                "Import this collection of " + juce::String (check.presetEntries)
                                                    + " presets?",
                                                check.collectionName, check.collectionName, "Import");
            }
        }

        for (const auto& registered : mDropFileExtensions)
        {
            if (! extension.equalsIgnoreCase (registered))
                continue;
            if (auto* module = mCore->mModule.load())
            {
                const auto utf8 = path.toStdString();
                module->Notify (nullptr, NOTIFY_FILE_DROPPED, 0, 0, 0, 0.0, (void*) utf8.c_str());
                return;
            }
            break;
        }
    }
}

void GuiManager::ImportKeptArchive (const juce::String& typedName)
{
    auto name = juce::File::createLegalFileName (typedName);
    if (name.isEmpty())
        name = juce::Uuid().toString();

    bool imported = false;
    juce::String problem;
    if (auto* database = PresetManager::presetDB; database != nullptr && BoundedFile::IsRegular (mKeptArchive, problem))
    {
        juce::ZipFile zip (mKeptArchive);
        imported = database->ImportCollection (zip, name, false);
    }
    if (imported)
    {
        if (mPresetManager != nullptr)
            mPresetManager->SetCollection (name);
        return;
    }
    DoMsgBox ("errorImporting", juce::translate ("Presets Were Not Imported From Zip File!"),
              juce::translate ("There was a problem importing the presets from the zip file. Ensure they are in the "
                               "correct folder structure!"),
              SafeMsgDialog::WarningIcon, false, {});
}
