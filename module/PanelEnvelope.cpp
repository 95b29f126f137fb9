/*
 * Links two host editors to the voice settings: edits flow in through OnNotify and the curve's
 * mouse callbacks, and the playback marker flows out through ShowProgress. Create stores the
 * settings pointer that both inward paths write through, so it has to run before either has an
 * effect. Envelope edits arrive as finished values and are limited and stored, while the curve has
 * to be sampled and converted into a table indexed by velocity. The marker keeps a copy of what
 * was last sent, so that an unchanged position costs no host call.
 */
#include "PanelEnvelope.h"

#include <cstring>

namespace
{
constexpr int ENVELOPE_X = 270, ENVELOPE_Y = 66, ENVELOPE_WIDTH = 240, ENVELOPE_HEIGHT = 66;
constexpr int CURVE_X = 530, CURVE_Y = 60, CURVE_SIZE = 72;
constexpr const char* NODE_SKIN = "e7e1d0de0000000000000000000000a1";
constexpr const char* MARKER_SKIN = "e7e1d0de0000000000000000000000a2";
/** Points at which the curve is sampled to build the velocity table. */
constexpr int CURVE_SAMPLES = 64;
constexpr uint8_t OPAQUE = 255;

void Name (ModuleComponent& record, const char* name, const char* displayName)
{
    // The last byte of each field is not written here, so a name of full length relies on the
    // record already holding a zero there.
    std::strncpy (record.name, name, ModuleComponent::NAME_BYTES - 1);
    std::strncpy (record.displayName, displayName, ModuleComponent::NAME_BYTES - 1);
}

// Both bounds are inclusive, and minimum must not exceed maximum.
double Limit (double value, double minimum, double maximum)
{
    return value < minimum ? minimum : (value > maximum ? maximum : value);
}
} // namespace

PanelEnvelope::CurveRecord::CurveRecord (PanelEnvelope& o)
    : owner (o)
{
    Name (*this, "velocityCurve", "Velocity curve");
}

PanelEnvelope::PanelEnvelope (KXHost& h)
    : host (h)
{
    Name (envelopeRecord, "ampEnvelope", "Amp envelope");
}

PanelEnvelope::~PanelEnvelope()
{
    // The host must not call a record of a module that has gone.
    host.ModuleComponent_FreeComponent (envelopeHandle);
    host.ModuleComponent_FreeComponent (curveHandle);
}

// Keeps a pointer to the settings instead of a copy, so they must outlive the use of this object's
// callbacks.
void PanelEnvelope::Create (VoiceSettings& voiceSettings)
{
    if (envelopeHandle != 0)
        return;
    // Set before the host objects exist, because OnNotify and ReadCurve do nothing while it is
    // null.
    settings = &voiceSettings;

    envelopeHandle = host.ModuleADSRGui_CreateADSRObject (&envelopeRecord);
    if (envelopeHandle != 0)
    {
        host.ModuleComponent_SetSize (envelopeHandle, ENVELOPE_WIDTH, ENVELOPE_HEIGHT);
        host.ModuleComponent_SetPosition (envelopeHandle, ENVELOPE_X, ENVELOPE_Y);
        host.ModuleADSRGui_SetAttackRange (envelopeHandle, 0.0, ATTACK_MAX);
        host.ModuleADSRGui_SetDecayRange (envelopeHandle, 0.0, DECAY_MAX);
        host.ModuleADSRGui_SetSustainRange (envelopeHandle, 0.0, 1.0);
        host.ModuleADSRGui_SetReleaseRange (envelopeHandle, 0.0, RELEASE_MAX);
        host.ModuleADSRGui_SetAttackSkew (envelopeHandle, TIME_SKEW);
        host.ModuleADSRGui_SetDecaySkew (envelopeHandle, TIME_SKEW);
        host.ModuleADSRGui_SetReleaseSkew (envelopeHandle, TIME_SKEW);
        // The starting values come from the settings, so the editor opens on what the voices are
        // using and not on defaults of its own.
        host.ModuleADSRGui_SetAttack (envelopeHandle, settings->attackSeconds.load());
        host.ModuleADSRGui_SetDecay (envelopeHandle, settings->decaySeconds.load());
        host.ModuleADSRGui_SetSustain (envelopeHandle, settings->sustainLevel.load());
        host.ModuleADSRGui_SetRelease (envelopeHandle, settings->releaseSeconds.load());
        host.ModuleADSRGui_SetSegmentColor (envelopeHandle, 232, 197, 71, OPAQUE);
        host.ModuleADSRGui_SetSegmentThickness (envelopeHandle, 2.0f);
        host.ModuleADSRGui_SetNodeSkin (envelopeHandle, NODE_SKIN);
        host.ModuleADSRGui_SetAnimationSkin (envelopeHandle, MARKER_SKIN);
        host.ModuleADSRGui_SetEditable (envelopeHandle, true);
    }

    // Independent of the envelope: if one of the two objects cannot be made, the other is still
    // set up.
    curveHandle = host.ModuleCurve_CreateCurveGUIObject (&curveRecord);
    if (curveHandle != 0)
    {
        host.ModuleComponent_SetSize (curveHandle, CURVE_SIZE, CURVE_SIZE);
        host.ModuleComponent_SetPosition (curveHandle, CURVE_X, CURVE_Y);
        // CurveRecord learns of an edit through its mouse callbacks, which then call ReadCurve.
        host.ModuleComponent_SetWantsMouseNotifications (curveHandle, true);
        host.ModuleCurve_SetRange (curveHandle, 0.0f, 1.0f);
        host.ModuleCurve_SetStartValue (curveHandle, 0.0f);
        host.ModuleCurve_SetEndValue (curveHandle, 1.0f);
        host.ModuleCurve_SetCurveType (curveHandle, CURVE_QUADRATIC);
        host.ModuleCurve_SetControlPoint1EditType (curveHandle, CURVE_EDIT_ANTIDIAGONAL_Y);
        host.ModuleCurve_SetCurveThickness (curveHandle, 2.0f);
        host.ModuleCurve_SetBorderSize (curveHandle, 1.0f);
        host.ModuleCurve_SetBackgroundColor (curveHandle, ColourFrom (0xff1d2026), CURVE_ALL_STATES);
        // The hover colour follows the one for all states, so that the general setting does not
        // replace it.
        host.ModuleCurve_SetBackgroundColor (curveHandle, ColourFrom (0xff262a31), CURVE_OVER);
        host.ModuleCurve_SetBorderColor (curveHandle, ColourFrom (0xff4a4f58), CURVE_ALL_STATES);
        host.ModuleCurve_SetCurveColor (curveHandle, ColourFrom (0xffe8c547), CURVE_ALL_STATES);
        host.ModuleCurve_SetDottedLineColor (curveHandle, ColourFrom (0xff5a606b), CURVE_ALL_STATES);
    }
}

bool PanelEnvelope::OnNotify (ModuleComponent* target, int code, void* p)
{
    // Handled before the target is looked at, since a preset concerns the curve whichever record
    // is named. Returning false tells the caller that this was not an envelope report.
    if (code == NOTIFY_AFTER_PRESET_STATE)
    {
        ReadCurve();
        return false;
    }
    // The code and the target are checked before p is cast, because p is read as KXADSRValues for
    // this one report.
    if (code != NOTIFY_ENVELOPE_EDITED || target != &envelopeRecord || p == nullptr || settings == nullptr)
        return false;

    const auto& values = *static_cast<const KXADSRValues*> (p);
    // The editor's time ranges start at 0, but the stored times do not go below MIN_SECONDS: an
    // attack dragged to 0 is kept as 0.001 seconds. The sustain is a level and may be 0.
    settings->attackSeconds = (float) Limit (values.attack, MIN_SECONDS, ATTACK_MAX);
    settings->decaySeconds = (float) Limit (values.decay, MIN_SECONDS, DECAY_MAX);
    settings->sustainLevel = (float) Limit (values.sustain, 0.0, 1.0);
    settings->releaseSeconds = (float) Limit (values.release, MIN_SECONDS, RELEASE_MAX);
    return true;
}

// Runs after mouse edits and after a preset. Without a curve or settings it leaves the table as it
// was.
void PanelEnvelope::ReadCurve()
{
    if (curveHandle == 0 || settings == nullptr)
        return;

    // The curve runs along its parameter, not along the velocity: sample it, then read the level at each
    // velocity between the two samples around it (the input coordinate only grows along the curve).
    std::array<juce::Point<float>, CURVE_SAMPLES + 1> points;
    // 64 intervals need 65 points, so that i = 0 and i = 64 hit both ends of the curve exactly.
    for (int i = 0; i <= CURVE_SAMPLES; ++i)
        points[(size_t) i] = host.ModuleCurve_GetCurvePositionNormalized (curveHandle, (float) i / CURVE_SAMPLES);

    // Carried over from one step to the next: velocities and x both grow, so the search never has
    // to go back.
    size_t next = 1;
    for (int step = 0; step < VELOCITY_STEPS; ++step)
    {
        // Dividing by VELOCITY_STEPS - 1 makes the last step exactly 1.
        const float velocity = (float) step / (VELOCITY_STEPS - 1);
        // Stops at the last point at the latest, so both next - 1 and next stay valid indexes even
        // if the curve ends before this velocity.
        while (next < points.size() - 1 && points[next].x < velocity)
            ++next;
        const auto a = points[next - 1], b = points[next];
        // Between (0.25, 0.10) and (0.50, 0.30), velocity 0.30 gives t = 0.05 / 0.25 = 0.2 and a
        // level of 0.14. Where the two points share an x, there is nothing to divide by and the
        // later point's level is taken.
        const float t = b.x > a.x ? (velocity - a.x) / (b.x - a.x) : 1.0f;
        // Limiting t holds the end levels for velocities outside the sampled stretch instead of
        // extending the slope.
        const float level = a.y + (b.y - a.y) * (t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
        settings->velocityResponse[(size_t) step] = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
    }
}

void PanelEnvelope::ShowProgress (const SynthVoice* voice)
{
    int segment = -1;
    double position = 0.0;
    // The null test comes first, so the voice is asked only if there is one; a voice that reports
    // no position hides the marker too.
    const bool show = voice != nullptr && voice->GetEnvelopePosition (segment, position);
    if (! show)
    {
        // The hide is posted once, on the change from shown to hidden, and not on every call while
        // silent.
        if (markerShown)
            host.ModuleADSRGui_SetAnimationPosition (envelopeHandle, false, 0, 0.0);
        markerShown = false;
        return;
    }
    // Includes markerShown, so after a hide the marker is sent again even at the position it last
    // had. Exact comparison is enough, as the values are copies of what was sent.
    if (markerShown && segment == shownSegment && position == shownPosition)
        return;
    markerShown = true;
    shownSegment = segment;
    shownPosition = position;
    host.ModuleADSRGui_SetAnimationPosition (envelopeHandle, true, segment, position);
}
