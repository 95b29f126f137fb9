/*
 * Holds the patch cables of one core and the registry of jacks they plug into. Cables are owned
 * here, while jacks are bare pointers that enter and leave through RegisterJack and
 * UnregisterJack, so a jack must be registered before a cable can be connected to it by id.
 * Connecting and deleting go through ids, tell the jacks, and may record an undo step. Three
 * timers drive the moving parts: one spawns signal dots, one advances them, one eases the cable
 * curves. The dot timers follow the intensity setting, and the hovered jack decides which cables
 * get dots.
 */
#include "patching/CableMgr.h"

#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "gui/KXContainer.h"
#include "patching/CablePresetTree.h"
#include "patching/CableUndo.h"
#include "patching/KXJack.h"
#include "patching/KXMultiJack.h"

#include <cmath>

namespace
{
// JUCE puts a child with a higher z-order in front, so signalLayer lies over cableLayer.
constexpr int CABLE_LAYER_Z = 50;
constexpr int SIGNAL_LAYER_Z = 55;
constexpr float MIN_PERCEIVED_BRIGHTNESS = 0.7f;
constexpr double MIN_DOT_INTENSITY = 0.01;
constexpr double MIN_THICKNESS_FACTOR = 0.1, MAX_THICKNESS_FACTOR = 1.0;

// The plug on signal and polyphonic cables: a grey metallic ring round a dark centre.
constexpr char SIGNAL_PLUG_SVG[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="17" height="17" viewBox="0 0 17 17">
<defs><radialGradient id="ring" cx="0.4" cy="0.35" r="0.7"><stop offset="0" stop-color="#f2f2f2"/><stop offset="0.6" stop-color="#9a9a9a"/><stop offset="1" stop-color="#5a5a5a"/></radialGradient></defs>
<circle cx="8.5" cy="8.5" r="8.3" fill="url(#ring)"/><circle cx="8.5" cy="8.5" r="4.6" fill="#1c1c1c"/></svg>)svg";

// The plug on MIDI cables: a round connector shell with five pins.
constexpr char MIDI_PLUG_SVG[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="49" height="49" viewBox="0 0 49 49">
<circle cx="24.5" cy="24.5" r="24" fill="#7b7b7b"/><circle cx="24.5" cy="24.5" r="20" fill="#2a2a2a"/>
<g fill="#c8c8c8"><circle cx="12" cy="22" r="2.4"/><circle cx="37" cy="22" r="2.4"/><circle cx="16" cy="32" r="2.4"/><circle cx="33" cy="32" r="2.4"/><circle cx="24.5" cy="35" r="2.4"/></g></svg>)svg";

// One signal dot.
constexpr char DOT_SVG[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="5" viewBox="0 0 5 5">
<circle cx="2.5" cy="2.5" r="2.5" fill="#ffffff" fill-opacity="0.55"/><circle cx="2.5" cy="2.5" r="1.4" fill="#ffffff"/></svg>)svg";

// The result is null when JUCE cannot parse the data. Callers pass sizeof minus one, which leaves
// out the literal's terminating zero byte.
std::unique_ptr<juce::Drawable> DrawableFrom (const char* svg, size_t bytes)
{
    return juce::Drawable::createFromImageData (svg, bytes);
}
} // namespace

// dragLayer is set up here but not added as a child, which is why resized() checks its parent
// before sizing it.
CableMgr::CableMgr (KXCore* c)
    : core (c)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    dragLayer.setInterceptsMouseClicks (false, false);
    dragLayer.setOpaque (false);

    cableLayer.setBufferedToImage (true);
    cableLayer.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (cableLayer, CABLE_LAYER_Z);
    signalLayer.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (signalLayer, SIGNAL_LAYER_Z);

    dotArt.owner = this;
    dotArt.LoadArtToStateFromMemory (DOT_SVG, sizeof (DOT_SVG) - 1, IMAGE_STATE_NORMAL);
    signalPlug = DrawableFrom (SIGNAL_PLUG_SVG, sizeof (SIGNAL_PLUG_SVG) - 1);
    midiPlug = DrawableFrom (MIDI_PLUG_SVG, sizeof (MIDI_PLUG_SVG) - 1);

    // Passing false leaves the stored intensity alone, yet the call still writes the derived dot
    // settings and starts the spawn and dot timers.
    UpdateAntensity (0.5, false);
    setInterceptsMouseClicks (false, false);

    auto* prefs = KXPrefs::getWithoutCreating();
    // Without preferences the fast period is used; with them, OpenGL must be both supported and
    // switched on.
    const bool fast = prefs == nullptr || (prefs->mSupportsOpenGL && prefs->mSettings.UseOpenGL);
    startTimer (ANIMATION_TIMER, fast ? FAST_ANIMATION_PERIOD_MS : ANIMATION_PERIOD_MS);
}

// The timers stop first because their callbacks walk the cable list. DeleteAll then unplugs the
// jacks while the list and the registry still exist.
CableMgr::~CableMgr()
{
    stopTimer (DOT_TIMER);
    stopTimer (SPAWN_TIMER);
    stopTimer (ANIMATION_TIMER);
    DeleteAll();
}

// Gives null when there is no core, no container, or the container's overlay is not a CableMgr.
CableMgr* CableMgr::Of (KXCore* c)
{
    if (c == nullptr)
        return nullptr;
    auto* container = c->GetContainer();
    return container != nullptr ? dynamic_cast<CableMgr*> (container->GetCableOverlay()) : nullptr;
}

//==============================================================================
TCableType CableMgr::CableTypeFor (int jackType)
{
    // Clearing the lowest bit makes both jack types of a pair give one cable type: 2 and 3 are
    // MIDI, 4 and 5 polyphonic. Other values, negative ones included, fall to signal.
    switch (jackType & ~1)
    {
        case 2: return CABLE_MIDI;
        case 4: return CABLE_POLYPHONIC;
        default: return CABLE_SIGNAL;
    }
}

int CableMgr::PartnerType (int jackType)
{
    // Flipping the lowest bit swaps the two members of a pair, so 0 gives 1 and 5 gives 4. A type
    // outside 0 to 5 gives 2.
    return jackType >= 0 && jackType <= 5 ? (jackType ^ 1) : 2;
}

// Returns a reference to the live settings, so callers that write through it change the
// preferences themselves, or the fallback member when none exist.
CableSettings& CableMgr::Prefs()
{
    if (auto* prefs = KXPrefs::getWithoutCreating())
        return prefs->mSettings.CableSettings;
    return fallbackSettings;
}

Cable* CableMgr::FindCable (juce::int64 cableId) const
{
    if (cableId <= 0)
        return nullptr;
    for (auto* cable : cables)
        if (cable->id == cableId)
            return cable;
    return nullptr;
}

KXJack* CableMgr::FindJack (juce::int64 jackId) const
{
    // Id 0 marks a loose end. Unlike FindCable, negative ids are still searched for.
    if (jackId == 0)
        return nullptr;
    for (auto* jack : jacks)
        if (jack->id == jackId)
            return jack;
    return nullptr;
}

// Registering a jack twice has no effect. The list does not own the jack, so it must be
// unregistered before it is destroyed or FindJack would read a dead pointer.
void CableMgr::RegisterJack (KXJack* jack)
{
    jacks.addIfNotAlreadyThere (jack);
}

void CableMgr::UnregisterJack (KXJack* jack)
{
    jacks.removeAllInstancesOf (jack);
}

// The drawables stay owned by the manager and are shared by the cables. The result is null if the
// plug's SVG failed to load.
juce::Drawable* CableMgr::PlugImageFor (TCableType type) const
{
    return type == CABLE_MIDI ? midiPlug.get() : signalPlug.get();
}

//==============================================================================
Cable* CableMgr::AddCable (TCableType type)
{
    auto* cable = new Cable (*this, core);
    // MIDI cables get no module-side object, and neither do cables made without a loaded module,
    // so moduleCable may be null.
    if (auto* module = core != nullptr ? core->mModule.load() : nullptr; module != nullptr && type != CABLE_MIDI)
        cable->moduleCable = module->CreateCable (type == CABLE_POLYPHONIC ? 2 : 0);
    cable->type = type;

    if (auto* moduleCable = cable->moduleCable)
    {
        moduleCable->SetCableID (cable->id);
        cable->SetName (FromModuleField (moduleCable->name, ModuleCable::NAME_BYTES));
        cable->SetDisplayName (FromModuleField (moduleCable->displayName, ModuleCable::NAME_BYTES));
    }
    // From here the list owns the cable, and removing it from the list deletes it.
    cables.add (cable);
    return cable;
}

// The first jack must be registered and sets the cable type. The second may be a loose end, since
// setJacks refuses only two jacks of the same type.
Cable* CableMgr::AddAndConnectCable (juce::int64 id1, juce::int64 id2, bool undoable,
                                     std::optional<juce::Colour> colour)
{
    const auto cableColour = colour.has_value() ? *colour : CableColor();
    auto* jack = FindJack (id1);
    if (jack == nullptr)
        return nullptr;

    auto* cable = AddCable (CableTypeFor (jack->jackType));
    if (! cable->setJacks (id1, id2, undoable))
    {
        // Two jacks of one kind: no cable is left lying loose, and no step is recorded.
        cables.removeObject (cable);
        return nullptr;
    }
    cable->SetColor (cableColour);

    // Recorded only once the connection has succeeded, with the colour already picked, so a random
    // colour is kept in the step.
    if (undoable && core != nullptr)
        core->GetUndoManager().perform (new CableUndo (core, CableUndo::CONNECT, id1, id2, cableColour));
    return cable;
}

void CableMgr::DeleteCable (juce::int64 cableId, bool undoable)
{
    auto* cable = FindCable (cableId);
    if (cable == nullptr)
        return;

    // Done while the cable still has its geometry, so that the area it covered is repainted.
    cable->Invalidate();
    auto* jack1 = cable->getJack1 (true);
    auto* jack2 = cable->getJack2 (true);
    // Only a cable with a jack at both ends is recorded; one with a loose end is deleted without
    // an undo step.
    if (undoable && jack1 != nullptr && jack2 != nullptr && core != nullptr)
        core->GetUndoManager().perform (
            new CableUndo (core, CableUndo::DISCONNECT, jack1->id, jack2->id, cable->colour));

    // Both jacks let go before the cable is deleted, so neither keeps the id of a cable that is
    // gone.
    if (jack1 != nullptr)
        jack1->SetCable (0, undoable);
    if (jack2 != nullptr)
        jack2->SetCable (0, undoable);
    cables.removeObject (cable);
    CablesChanged();
}

void CableMgr::CablesChanged()
{
    if (core != nullptr)
        core->NoteStateEdited();
}

// The parameter hides the member list of the same name, so the manager's own cables are reached
// through *this. LoadCables does the same.
void CableMgr::SaveCables (juce::ValueTree& cables)
{
    CablePresetTree::Save (*this, cables);
}

void CableMgr::LoadCables (const juce::ValueTree& cables, PanelModel& container)
{
    CablePresetTree::Load (*this, container, cables);
}

// Unplugs every cable without undo steps and without marking the state as edited. The list is
// cleared only after the loop, so the cables stay valid while their jacks are told.
void CableMgr::DeleteAll()
{
    for (auto* cable : cables)
    {
        cable->Invalidate();
        if (auto* jack1 = cable->getJack1 (true))
            jack1->SetCable (0, false);
        if (auto* jack2 = cable->getJack2 (true))
            jack2->SetCable (0, false);
    }
    cables.clear();
}

juce::Colour CableMgr::CableColor()
{
    if (! randomColour)
        return cableColour;

    auto& random = juce::Random::getSystemRandom();
    // Separate statements fix the order of the draws; as function arguments they could be
    // evaluated in any order.
    const float hue = random.nextFloat();
    const float saturation = random.nextFloat();
    const float brightness = random.nextFloat();
    const auto colour = juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);

    const float r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    // The weights add up to 1, so a grey scores its own brightness: grey 0.5 scores 0.5, below
    // 0.7, and gets brightness 0.7. Hue and saturation are kept.
    const float perceived = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return perceived < MIN_PERCEIVED_BRIGHTNESS ? colour.withBrightness (MIN_PERCEIVED_BRIGHTNESS) : colour;
}

void CableMgr::SetNewCableColour (juce::Colour colour, bool random)
{
    randomColour = random;
    cableColour = colour;
    if (core != nullptr)
        if (auto* view = core->GetView())
            view->UpdateToolbar();
}

void CableMgr::SetTransparencyLevel (double level)
{
    // NaN needs its own test because it fails both comparisons in jlimit and would pass through
    // unclamped.
    transparencyLevel = std::isnan (level) ? 0.0f : (float) juce::jlimit (0.0, 1.0, level);
    // Switching buffering off drops the cached image and switching it on starts a new one, so the
    // layer is drawn again with the new level.
    SetCableLayerCached (false);
    SetCableLayerCached (true);
    UpdateOtherCablesIfNecessary();
    repaint();
}

void CableMgr::ShowCables (bool show)
{
    if (show == showCables)
        return;
    showCables = show;
    SetCableLayerCached (false);
    SetCableLayerCached (true);
    UpdateOtherCablesIfNecessary (false);
    repaint();
}

void CableMgr::SetCableLayerCached (bool cached)
{
    cableLayer.setBufferedToImage (cached);
}

// The unnamed argument is ignored. Cables are updated without force, so a curve whose ends have
// not moved need not be rebuilt.
void CableMgr::UpdateOtherCablesIfNecessary (bool)
{
    juce::Array<Cable*> seen;
    for (auto* cable : cables)
        if (seen.addIfNotAlreadyThere (cable))
            cable->Update (true, false);
}

void CableMgr::OnPrefsChanged()
{
    auto& prefs = Prefs();
    UpdateAntensity (prefs.Antensity, false);
    const double thickness = std::isfinite (prefs.CableThickness) ? prefs.CableThickness : MAX_THICKNESS_FACTOR;
    // The cleaned value is written back to the settings, rounded to float precision: 0.05 becomes
    // about 0.1, and an infinite or NaN thickness becomes 1.
    prefs.CableThickness = (double) (float) juce::jlimit (MIN_THICKNESS_FACTOR, MAX_THICKNESS_FACTOR, thickness);
    // Forced, because a new thickness changes the curves even when no end has moved.
    for (auto* cable : cables)
        cable->Update (prefs.AnimateCables, true);
    repaint();
}

// Turns an intensity from 0 to 1 into dot settings and timer states. NaN counts as 0, and the
// intensity itself is saved only with `store`.
void CableMgr::UpdateAntensity (double intensity, bool store)
{
    auto& prefs = Prefs();
    const double x = std::isnan (intensity) ? 0.0 : juce::jlimit (0.0, 1.0, intensity);
    if (store)
        prefs.Antensity = x;

    if (x < MIN_DOT_INTENSITY)
    {
        prefs.bSignalAnimationOn = false;
        stopTimer (SPAWN_TIMER);
        stopTimer (DOT_TIMER);
        return;
    }

    prefs.bSignalAnimationOn = true;
    // Higher intensity means shorter gaps and faster dots: 0.5 gives an interval of 1290 ms and a
    // speed of 152.
    prefs.SignalSpawnInterval = (int) ((1.0 - 0.8 * x) * 2000.0 + 90.0);
    prefs.SignalDotSpeed = (float) (0.8 * x * 230.0 + 60.0);

    // Restarting a running timer would begin its countdown anew, so frequent changes could keep
    // postponing the next dot. SpawnDots applies the new interval after its next tick instead.
    if (isTimerRunning (SPAWN_TIMER))
        restartSpawnTimer = true;
    else
    {
        startTimer (SPAWN_TIMER, prefs.SignalSpawnInterval);
        startTimer (DOT_TIMER, dotPeriodMs);
    }
}

void CableMgr::SetHoverJack (juce::int64 jackId)
{
    if (jackId != hoverJackId && Prefs().TransButCurJack)
    {
        // The cable layer draws the hovered jack's cables opaque: both jacks' cables change look.
        for (auto* id : { &hoverJackId, &jackId })
            if (auto* jack = FindJack (*id))
            {
                if (auto* multiJack = KXMultiJack::Of (jack))
                    multiJack->InvalidateJackAndCables();
                else if (auto* cable = jack->GetCable())
                    cable->Invalidate();
                jack->repaint();
            }
    }
    // Set after the loop, which still needs the old id to repaint the jack being left.
    hoverJackId = jackId;
}

//==============================================================================
double CableMgr::SignalLevel (Cable& cable) const
{
    auto* moduleCable = cable.moduleCable;
    if (moduleCable == nullptr || cable.type == CABLE_MIDI)
        return 0.0;
    if (cable.type == CABLE_SIGNAL)
        return moduleCable->GetSignalLevel();

    // Limited to the bank size so the loop cannot read past the array; a count of zero or less
    // returns before the division.
    const int count = std::min ((int) moduleCable->voiceCount, ModuleCable::VOICE_BANK_SIZE);
    if (count <= 0)
        return 0.0;
    const double* bank = moduleCable->voiceBankSelector != 0 ? moduleCable->voiceLevelsA : moduleCable->voiceLevelsB;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += bank[i];
    // The mean over the voices: levels 0.3, 0.6 and 0 give 0.3.
    return sum / count;
}

void CableMgr::SpawnDots()
{
    auto& prefs = Prefs();
    for (auto* cable : cables)
    {
        auto* jack1 = cable->getJack1 (false);
        auto* jack2 = cable->getJack2 (false);
        const auto id1 = jack1 != nullptr ? jack1->id : 0;
        const auto id2 = jack2 != nullptr ? jack2->id : 0;
        // Dots appear only on cables at the hovered jack, and only with TransButCurJack on; other
        // cables lose theirs. The test for hover id 0 is needed because a loose end also yields id
        // 0 and would otherwise match.
        if (! prefs.TransButCurJack || hoverJackId == 0 || (id1 != hoverJackId && id2 != hoverJackId))
        {
            cable->ClearAnyAnts();
            continue;
        }
        // Compared as float, so a level too small for a float counts as silence. Silence only
        // stops new dots; those under way are left alone.
        if ((float) SignalLevel (*cable) != 0.0f)
            cable->SpawnAnt();
    }
    if (restartSpawnTimer)
    {
        startTimer (SPAWN_TIMER, prefs.SignalSpawnInterval);
        restartSpawnTimer = false;
    }
}

void CableMgr::timerCallback (int timerId)
{
    switch (timerId)
    {
        case DOT_TIMER:
            for (auto* cable : cables)
                cable->UpdateSignalAnimation (true);
            break;
        case SPAWN_TIMER:
            SpawnDots();
            break;
        case ANIMATION_TIMER:
            for (auto* cable : cables)
                cable->UpdateAnimation (false);
            break;
        default:
            break;
    }
}

//==============================================================================
void CableMgr::SaveDisplaySettings (juce::ValueTree& state)
{
    juce::ValueTree child ("cableMgr");
    child.setProperty ("TransparencyLevel", (double) transparencyLevel, nullptr);
    child.setProperty ("RandomCableColor", randomColour, nullptr);
    // Written as hexadecimal ARGB, the form Colour::fromString reads back: opaque red becomes
    // ffff0000.
    child.setProperty ("CableColor", juce::String::toHexString ((int) cableColour.getARGB()), nullptr);
    child.setProperty ("ShowCables", showCables, nullptr);
    state.appendChild (child, nullptr);
}

// Expects the "cableMgr" node itself, not its parent. A missing colour falls back to the default,
// while the other missing properties keep their current values.
void CableMgr::LoadDisplaySettings (const juce::ValueTree& child)
{
    const double level = child.getProperty ("TransparencyLevel", (double) transparencyLevel);
    transparencyLevel = std::isnan (level) ? 0.0f : (float) juce::jlimit (0.0, 1.0, level);
    cableColour = child.hasProperty ("CableColor") ? juce::Colour::fromString (child["CableColor"].toString())
                                                   : juce::Colour (DEFAULT_CABLE_COLOUR);
    randomColour = child.getProperty ("RandomCableColor", randomColour);
    showCables = child.getProperty ("ShowCables", showCables);
    SetCableLayerCached (false);
    SetCableLayerCached (true);
    repaint();
}

//==============================================================================
void CableMgr::setVisible (bool shouldBeVisible)
{
    // Names juce::Component's version directly, so an override in a class between the two would
    // not run.
    juce::Component::setVisible (shouldBeVisible);
}

void CableMgr::resized()
{
    cableLayer.setBounds (getLocalBounds());
    signalLayer.setBounds (getLocalBounds());
    // The drag layer can sit under another parent, where this component's local bounds would not
    // apply.
    if (dragLayer.getParentComponent() == this)
        dragLayer.setBounds (getLocalBounds());
}
