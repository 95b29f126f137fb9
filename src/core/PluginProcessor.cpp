#include "core/PluginProcessor.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/PluginEditor.h"
#include "core/interface/KXModule.h"
#include "editor/GuiManager.h"
#include "midi/AutomationParam.h"
#include "online/KXInternet.h"
#include "prefs/KXApplicationProperties.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "store/Catalog.h"

namespace
{
const char* const PRODUCT_NAME = "Plinkett 72Q";

juce::PropertiesFile::Options SettingsFileOptions (const KXPrefs& prefs)
{
    juce::PropertiesFile::Options options;
    options.applicationName = prefs.mProductName;
    options.filenameSuffix = ".settings";
    options.folderName = "BriselAudio/" + prefs.mProductFolderName + "/Settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace

//==============================================================================
KxpluginAudioProcessor::KxpluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output 1", juce::AudioChannelSet::stereo(), true))
{
}

KxpluginAudioProcessor::~KxpluginAudioProcessor()
{
    juce::Logger::writeToLog ("~KxpluginAudioProcessor Enter");
    KXPrefs::get()->SaveAppProps();

    if (mCore != nullptr)
    {
        if (auto* module = mCore->mModule)
            module->Stop();

        mCore->LogLifecycle ("SHUTTING DOWN");
        if (auto* gui = mCore->GetGuiManager())
            gui->OnShutDown();

        mCore.reset();
    }

    juce::Logger::writeToLog ("~KxpluginAudioProcessor EXIT");
    KXPrefs::Release();
}

//==============================================================================
void KxpluginAudioProcessor::Initialize()
{
    auto* prefs = KXPrefs::get();
    const bool isFirstInstance = ++KXPrefs::refCount == 1;

    WriteIdentity();

    if (isFirstInstance)
    {
        prefs->mAppProperties->setStorageParameters (SettingsFileOptions (*prefs));
        if (auto* settings = prefs->mAppProperties->getUserSettings())
            prefs->mSettings.LoggingOn = settings->getBoolValue ("LoggingOn", prefs->mSettings.LoggingOn);
        prefs->EnableLogging (prefs->mSettings.LoggingOn, true);
    }

    juce::Logger::writeToLog ("Instance type = " + juce::String (getWrapperTypeDescription (wrapperType)));
    juce::Logger::writeToLog ("Host = " + juce::String (juce::PluginHostType().getHostDescription()));
    juce::Logger::writeToLog ("Host Path ="
                              + juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());
    juce::Logger::writeToLog ("Executable Path = "
                              + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

    mCore = std::make_unique<KXCore> (this);

    if (isFirstInstance)
        StartFirstInstance();

    HidePresetTypeControls();
    LoadModuleAtStartUp();
    AddPlaceholderParameters();

    auto* gui = mCore->GetGuiManager();
    gui->mShowTab = false;
    gui->mLastTab = 0;
    gui->mZoom = prefs->mSettings.lastPluginZoom;

    mCore->SetOutputFilters (mLeftFilters.data(), mRightFilters.data());
}

void KxpluginAudioProcessor::WriteIdentity()
{
    auto* prefs = KXPrefs::get();

    // Later instances write the same values; skipping equal texts keeps the store client's readers undisturbed.
    auto assign = [] (juce::String& field, const char* value) {
        if (field != value)
            field = value;
    };
    assign (prefs->mProductName, PRODUCT_NAME);
    assign (prefs->mProductFolderName, PRODUCT_NAME);
    assign (prefs->mVersionString, "1.0.12");
    assign (prefs->mClientID, "53");
    assign (prefs->mModuleProductID, "7426");
    assign (prefs->mMacInstallerProductID, "7428");
    assign (prefs->mWinInstallerProductID, "7427");
    assign (prefs->mEcosystemID, "49");
    assign (prefs->mBundleProductID, "7430");
    assign (prefs->mPresetExtension, "qz731preset");

    prefs->mHasCables = false;
    prefs->mSupportsMPE = false;
    prefs->mIsInstrument = true;
    prefs->mSupportsOpenGL = false;
    prefs->mHasQWERTYKeyboard = true;
    prefs->mHasPresetItems = true;
    prefs->mHasUndoItems = true;
    prefs->mHasZoomItem = true;
    prefs->mHasMIDILearnItem = true;
    prefs->mHasOversamplingItem = true;
}

void KxpluginAudioProcessor::StartFirstInstance()
{
    auto* prefs = KXPrefs::get();
    prefs->LoadAppProps();

    auto* internet = KXInternet::get();
    internet->bUseTestServer = prefs->mSettings.UseTestServer;
    juce::Logger::writeToLog ("Brisel Audio Server -> " + internet->GetServerBaseAddress());

    juce::Logger::writeToLog ("KxpluginAudioProcessor::HandleCommandLineIfStandalone() - enter");
    juce::Logger::writeToLog ("KxpluginAudioProcessor::HandleCommandLineIfStandalone() - exit");

    juce::String userPresetFolder;
    if (auto* settings = prefs->mAppProperties->getUserSettings())
        userPresetFolder = settings->getValue ("UserPresetFolder");

    auto* presetDB = PresetManager::presetDB;
    presetDB->SetUserPresetPath (userPresetFolder, false);
    presetDB->Load();
    presetDB->StartScanner();

    auto& catalog = internet->mCatalog;
    catalog.PrepareFolders();
    catalog.ReadyUpdatedPluginForLoadingIfAvailable();

    {
        const juce::ScopedLock sl (catalog.mLock);
        catalog.bWriteCatalogOnDestroy = KXInternet::InstanceCount() == 1;
        catalog.ReadCatalog();
    }

    internet = KXInternet::get();
    internet->bUseTestServer = prefs->mSettings.UseTestServer;
    internet->Start (mCore->GetGuiManager(), true, true, true);
}

void KxpluginAudioProcessor::HidePresetTypeControls()
{
    if (auto* presets = mCore->GetGuiManager()->GetPresetManager())
        presets->HidePresetTypeControls();
}

void KxpluginAudioProcessor::LoadModuleAtStartUp()
{
    auto* container = mCore->GetGuiManager()->GetContainer();
    if (container == nullptr || ! container->CodeRezFileExists())
        return;

    if (container->LoadExistingCodeRezFile())
    {
        mCore->GetGuiManager()->OnSuccessfulCodeRezLoad();
        return;
    }

    juce::Logger::writeToLog ("Failed to load module. Deleting and attempting redownload.");
    auto& catalog = KXInternet::get()->mCatalog;
    juce::File (catalog.GetPluginFilePath()).deleteFile();
    catalog.DownloadProduct (KXPrefs::get()->mModuleProductID, false);
}

void KxpluginAudioProcessor::AddPlaceholderParameters()
{
    // The host sees the same 512 parameters with or without a module, so formats whose parameter list is fixed at
    // build time (LV2's manifest) always agree with the running instance; controls are bound to them by index.
    auto* container = mCore->GetGuiManager()->GetContainer();
    if (container == nullptr || ! container->mPlaceholderParameters.isEmpty())
        return;

    for (int i = 0; i < NUM_PLACEHOLDER_PARAMETERS; ++i)
    {
        auto* parameter = new AutoParameter (i);
        container->mPlaceholderParameters.add (parameter);
        addParameter (parameter);
    }
}

//==============================================================================
const juce::String KxpluginAudioProcessor::getName() const { return PRODUCT_NAME; }

void KxpluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock sl (mProcessorLock);
    mSampleRate = sampleRate;
    mBlockSize = samplesPerBlock;
}

void KxpluginAudioProcessor::releaseResources() {}

void KxpluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

void KxpluginAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

double KxpluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KxpluginAudioProcessor::acceptsMidi() const { return true; }
bool KxpluginAudioProcessor::producesMidi() const { return false; }
bool KxpluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KxpluginAudioProcessor::createEditor()
{
    return new KxpluginAudioProcessorEditor (*this);
}

bool KxpluginAudioProcessor::hasEditor() const { return true; }

int KxpluginAudioProcessor::getNumPrograms() { return 1; }
int KxpluginAudioProcessor::getCurrentProgram() { return 0; }
void KxpluginAudioProcessor::setCurrentProgram (int) {}
const juce::String KxpluginAudioProcessor::getProgramName (int) { return "Default"; }
void KxpluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void KxpluginAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KxpluginAudioProcessor::setStateInformation (const void*, int) {}

void KxpluginAudioProcessor::numChannelsChanged() {}
void KxpluginAudioProcessor::numBusesChanged() {}

bool KxpluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().isDisabled()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void KxpluginAudioProcessor::OnMidiMessage (juce::MidiMessage& message)
{
    mPendingMidi.addEvent (message.getRawData(), message.getRawDataSize(), 0);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KxpluginAudioProcessor();
    processor->Initialize();
    return processor;
}
