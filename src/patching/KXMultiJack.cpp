/*
 * Presents a group of jacks as one socket that opens into a round platter, so that a single jack
 * can be picked. Closed, the jacks lie hidden and stacked at the origin, and presses act on the
 * first cabled jack or a free one. Hover, click or press starts an animation to the platter, which
 * spreads the jacks on a circle; timers drive the frames and close the platter once the pointer
 * has left. `platterOpen` and `animating` decide how mouse, resize and paint code behave, and
 * `homeBounds` keeps the closed place meanwhile. The module creates jacks on request, while
 * removed ones wait in `pendingDeletion` until a timer deletes them.
 */
#include "patching/KXMultiJack.h"

#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "gui/ColorPicker.h"
#include "gui/KXContainer.h"
#include "patching/Cable.h"
#include "patching/CableMgr.h"
#include "patching/CableUndo.h"
#include "patching/KXJack.h"
#include "patching/MultiJackUndo.h"

#include <cmath>

namespace
{
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 2.0f * PI;
// Circumference given to a jack on a large platter, in jack widths: 1.5 leaves half a width
// between neighbours.
constexpr float PLATTER_SPREAD = 1.5f;
constexpr juce::uint32 DISC_FILL = 0xFF3D3D3D, DISC_RING = 0xFF8F8F8E, HUB_FILL = 0xFF232323;
constexpr float DISC_RING_WIDTH = 2.0f;
// Start value for the nearest-distance search in PlaceJacksOnCircle; it must exceed real pixel
// distances, or a matching jack would not be chosen.
constexpr float FAR_AWAY = 2000000.0f;

// Integer halves round down: a rectangle at x 10 with width 15 has its centre at 17.
juce::Point<int> CentreOf (juce::Rectangle<int> r)
{
    return { r.getX() + r.getWidth() / 2, r.getY() + r.getHeight() / 2 };
}
} // namespace

KXMultiJack::KXMultiJack (KXCore* c, JackType type)
    : KXComponent (c, this),
      jackArt (this, {}),
      platterArt (this, "jackplatter"),
      jackType (type)
{
    jackArt.ownerComponent = this;
    platterArt.ownerComponent = this;
    // Listening to itself delivers componentMovedOrResized, which keeps the cables attached while
    // the component moves or animates.
    addComponentListener (this);
    // The picture is cached, so a state that alters the drawing, such as `hovered`, shows only
    // after repaint().
    setBufferedToImage (true);
}

// The multi-jack owns its jacks. Each one leaves the container and the child list before it is
// deleted, so neither keeps a pointer to a dead jack. Jacks already removed but still waiting for
// the delete timer go last, because that timer has been stopped and will not fire again.
KXMultiJack::~KXMultiJack()
{
    stopTimer (OPEN_ON_HOVER_TIMER);
    stopTimer (ANIMATION_TIMER);
    stopTimer (CLOSE_CHECK_TIMER);
    stopTimer (DELETE_TIMER);
    removeComponentListener (this);
    for (auto& reference : jacks)
        if (auto* jack = dynamic_cast<KXJack*> (reference.get()))
        {
            if (auto* container = GetContainer())
                container->RemoveKXComponent (jack);
            removeChildComponent (jack);
            delete jack;
        }
    jacks.clear();
    DeletePending();
}

void KXMultiJack::Destroy()
{
    // Requires an object made with `new`; nothing may touch it after this call.
    delete this;
}

CableMgr* KXMultiJack::GetCableMgr() const
{
    return CableMgr::Of (core);
}

juce::int64 KXMultiJack::NowMs()
{
    return juce::Time::currentTimeMillis();
}

//==============================================================================
KXMultiJack* KXMultiJack::Of (const KXJack* jack)
{
    return jack != nullptr ? dynamic_cast<KXMultiJack*> (jack->getParentComponent()) : nullptr;
}

bool KXMultiJack::HasCable (const KXJack* jack)
{
    return jack != nullptr && jack->GetCable() != nullptr;
}

// Gives null for an index out of range and also for an entry whose jack has been deleted, since
// the list holds weak references. Loops over `jacks` therefore test the result before using it.
KXJack* KXMultiJack::GetJack (int index) const
{
    if (index < 0 || index >= jacks.size())
        return nullptr;
    return dynamic_cast<KXJack*> (jacks.getReference (index).get());
}

int KXMultiJack::IndexOf (const KXJack* jack) const
{
    // The list stores KXComponent pointers, and KXJack has several bases, so the jack is converted
    // to that base before the addresses are compared.
    for (int i = 0; i < jacks.size(); ++i)
        if (jacks.getReference (i).get() == static_cast<const KXComponent*> (jack))
            return i;
    return -1;
}

int KXMultiJack::CountConnected() const
{
    int count = 0;
    for (int i = 0; i < jacks.size(); ++i)
        if (HasCable (GetJack (i)))
            ++count;
    return count;
}

// Counts live jacks without a cable. Entries whose jack is gone count neither here nor in
// CountConnected, so the two sums can be less than `jacks.size()`.
int KXMultiJack::CountFree() const
{
    int count = 0;
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i); jack != nullptr && ! HasCable (jack))
            ++count;
    return count;
}

KXJack* KXMultiJack::GetFirstJackWithCable() const
{
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i); HasCable (jack))
            return jack;
    return nullptr;
}

// Has a side effect: with no free jack left it asks the module for another one and records that
// for undo. The result is null when the module gives none, so callers must test it.
KXJack* KXMultiJack::GetNextEmptyJack()
{
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i); jack != nullptr && ! HasCable (jack))
            return jack;
    return AddNewJack (true);
}

// Changes the order of the list, not the child order on screen. The order matters because the
// first cabled and the first free jack are found by walking it. Moving A to index 2 in A, B, C
// gives B, C, A.
void KXMultiJack::MoveJackToIndex (KXJack* jack, int index)
{
    const int current = IndexOf (jack);
    if (current < 0 || index < 0 || index >= jacks.size() || index == current)
        return;
    jacks.move (current, index);
}

// Takes ownership of the jack and adds it hidden, since a closed multi-jack shows its own art.
// With a skin already loaded the newcomer gets the first jack's size and its skin at once; without
// one, that is left to resized() and OnLoadSkin.
void KXMultiJack::AddJack (KXJack* jack)
{
    // A jack belongs to one multi-jack, once.
    if (jack == nullptr || Of (jack) != nullptr)
        return;
    jack->setVisible (false);
    const int before = jacks.size();
    jacks.add (jack);
    addChildComponent (jack, before);
    jack->setTopLeftPosition (0, 0);
    if (skin.IsLoaded())
    {
        if (auto* first = GetJack (0))
            jack->setSize (first->getWidth(), first->getHeight());
        jack->OnLoadSkin (skin);
    }
}

KXJack* KXMultiJack::AddNewJack (bool addUndo)
{
    auto* record = static_cast<ModuleMultiJack*> (moduleComponent);
    if (record == nullptr)
        return nullptr;
    // Turns null if the multi-jack is deleted during the module call, so the test below can stop
    // before a member is read.
    juce::WeakReference<KXComponent> self (this);
    const auto handle = record->AddJack();
    // The module answers from inside the call and may have freed this multi-jack meanwhile.
    if (handle <= 0 || self == nullptr)
        return nullptr;

    // The module's answer is only a handle. The jack itself must have reached the list during the
    // call, so it is looked up by that handle; if it is not there, the result is null and no undo
    // step is recorded.
    KXJack* added = nullptr;
    for (int i = 0; i < jacks.size() && added == nullptr; ++i)
        if (auto* jack = GetJack (i); jack != nullptr && jack->id == handle)
            added = jack;
    if (added == nullptr)
        return nullptr;

    if (addUndo && core != nullptr)
        core->GetUndoManager().perform (new MultiJackUndo (core, MultiJackUndo::ADD_JACK, added));
    return added;
}

// Takes the jack out of the list at once but deletes the object later, so a callback of the jack
// that led here does not return into freed memory. An unknown handle does nothing, which also
// makes a second removal harmless.
void KXMultiJack::RemoveJack (juce::int64 jackHandle, bool addUndo)
{
    KXJack* jack = nullptr;
    for (int i = 0; i < jacks.size() && jack == nullptr; ++i)
        if (auto* candidate = GetJack (i); candidate != nullptr && candidate->id == jackHandle)
            jack = candidate;
    if (jack == nullptr)
        return;

    // The undo action is built first, while the jack still has its place in the list and its
    // registration.
    if (addUndo && core != nullptr)
        core->GetUndoManager().perform (new MultiJackUndo (core, MultiJackUndo::REMOVE_JACK, jack));

    // The jack leaves every registry before the module hears of it: a module that frees it from inside the call
    // finds no such handle, and a jack re-created under this handle meanwhile is the only one found by it.
    if (auto* container = GetContainer())
        container->RemoveKXComponent (jack);
    if (auto* manager = GetCableMgr())
        manager->UnregisterJack (jack);
    removeChildComponent (jack);
    jacks.remove (IndexOf (jack));
    pendingDeletion.add (jack);
    // A running timer is not restarted. A jack removed while others wait is deleted together with
    // them, and so may wait less than DELETE_AFTER_MS.
    if (! isTimerRunning (DELETE_TIMER))
        startTimer (DELETE_TIMER, DELETE_AFTER_MS);

    // The module may free the jack during its call, hence the weak reference. After the call only
    // this local is used and no member, so the multi-jack itself may be gone by then too.
    juce::WeakReference<KXComponent> removed (jack);
    if (auto* record = static_cast<ModuleMultiJack*> (moduleComponent))
        record->RemoveJack (jackHandle);
    // The module is done with its record of the jack.
    if (auto* stillThere = removed.get())
        stillThere->moduleComponent = nullptr;
}

// Runs from the delete timer and from the destructor. An entry whose jack was deleted elsewhere
// reads as null, and deleting null does nothing.
void KXMultiJack::DeletePending()
{
    for (auto& reference : pendingDeletion)
        delete dynamic_cast<KXJack*> (reference.get());
    pendingDeletion.clear();
}

//==============================================================================
void KXMultiJack::SetName (const juce::String& newName)
{
    KXComponent::SetName (newName);
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i))
            jack->SetName (newName);
}

juce::String KXMultiJack::WantsSkinType()
{
    return KXJack::SkinTypeFor (jackType);
}

// Reaches the jacks that exist now; AddJack hands the skin to those that come later.
void KXMultiJack::OnLoadSkin (SkinObj& loadedSkin)
{
    jackArt.Load (loadedSkin, "jack");
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i))
            jack->OnLoadSkin (loadedSkin);
}

juce::String KXMultiJack::getTooltip()
{
    return GetTooltipText();
}

// A multi-jack dimmed by a drag still reacts to the mouse, even when it is disabled.
// WantsModuleNotifications asks isEnabled() alone, so the module hears nothing from it in that
// state.
bool KXMultiJack::IsUsable() const
{
    return dimmedByDrag || isEnabled();
}

bool KXMultiJack::WantsModuleNotifications() const
{
    return wantsMouseNotifications && isEnabled() && moduleComponent != nullptr;
}

// Reads the real pointer position because the timers that ask have no mouse event. The test covers
// the whole rectangle, including the corners outside the round platter.
bool KXMultiJack::PointerInside() const
{
    const auto mouse = getLocalPoint (nullptr, juce::Desktop::getMousePosition());
    return getLocalBounds().contains (mouse);
}

//==============================================================================
void KXMultiJack::timerCallback (int timerId)
{
    switch (timerId)
    {
        case OPEN_ON_HOVER_TIMER:
            // The timer repeats by nature, so it is stopped after its first tick. Hover and
            // position are checked again because the pointer may have left during the delay.
            if (hovered && PointerInside())
                AnimateToPlatter (false);
            stopTimer (OPEN_ON_HOVER_TIMER);
            break;
        case ANIMATION_TIMER:
            ContinueAnimation();
            break;
        case CLOSE_CHECK_TIMER:
            // Polling covers the case in which the pointer leaves from a child jack or very
            // quickly, without relying on an exit event of the multi-jack itself.
            if (platterOpen && ! PointerInside())
                AnimateToNormal();
            break;
        case DELETE_TIMER:
            DeletePending();
            stopTimer (DELETE_TIMER);
            break;
        default:
            break;
    }
}

void KXMultiJack::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == this)
        UpdateAttachedCables();
}

void KXMultiJack::UpdateAttachedCables()
{
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i))
            if (auto* cable = jack->GetCable())
                cable->Update (true, true);
}

void KXMultiJack::InvalidateJackAndCables()
{
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i))
            if (auto* cable = jack->GetCable())
                cable->Invalidate();
    repaint();
}

void KXMultiJack::resized()
{
    // Bounds set by the animation or held by the open platter are not the home. Taking them over
    // would make the platter close to the wrong place and size.
    if (animating || platterOpen)
        return;
    homeBounds = getBounds();
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i))
        {
            // Only a jack without a width takes the multi-jack's size; one sized by a skin keeps
            // its own.
            if (jack->getWidth() == 0)
                jack->setSize (getWidth(), getHeight());
            jack->setTopLeftPosition (0, 0);
        }
}

void KXMultiJack::moved()
{
    if (! animating && ! platterOpen)
        homeBounds = getBounds();
}

//==============================================================================
juce::Rectangle<int> KXMultiJack::HomeInOverlay() const
{
    auto* manager = GetCableMgr();
    auto* parent = getParentComponent();
    if (manager == nullptr || parent == nullptr)
        return homeBounds;
    return manager->getLocalArea (parent, homeBounds);
}

// Grows the closed bounds by one jack on each side, enlarges them for many jacks and then shifts
// them into `limit`, of which only the size is used. A 20 by 20 socket with 20-pixel jacks gives a
// 60 by 60 platter.
juce::Rectangle<int> KXMultiJack::PlatterBounds (juce::Rectangle<int> current, int jw, int jh, int n,
                                                 juce::Rectangle<int> limit)
{
    juce::Rectangle<int> platter (current.getX() - jw, current.getY() - jh, std::max (0, current.getWidth() + 2 * jw),
                                  std::max (0, current.getHeight() + 2 * jh));
    if (n > PLATTER_ART_JACKS)
    {
        // Treats the needed spacing as a circumference. For 20-pixel jacks and n = 10, if that is
        // above PLATTER_ART_JACKS, it is 20 * 1.5 * 10 = 300, so the diameter is about 95.
        const float diameter = 2.0f * ((float) jw * PLATTER_SPREAD * (float) n / TWO_PI);
        if (diameter > (float) platter.getWidth())
        {
            const int extra = (int) (diameter - (float) platter.getWidth());
            // Half of the extra goes to each side, in whole pixels, so the centre stays put. From
            // 60 to 95 the extra is 35, half is 17, and the platter becomes 94 wide. An extra of 1
            // has no whole half and is dropped.
            if (extra >= 2)
                platter = { platter.getX() - extra / 2, platter.getY() - extra / 2, platter.getWidth() + 2 * (extra / 2),
                            platter.getHeight() + 2 * (extra / 2) };
        }
    }
    // The left and top edges are tested first, so a platter that sticks out on both sides is
    // aligned to 0.
    if (platter.getX() < 0)
        platter.setX (0);
    else if (platter.getRight() > limit.getWidth())
        platter.setX (limit.getWidth() - platter.getWidth());
    if (platter.getY() < 0)
        platter.setY (0);
    else if (platter.getBottom() > limit.getHeight())
        platter.setY (limit.getHeight() - platter.getHeight());
    return platter;
}

// Opens the platter and shows the jacks, which can then take the mouse themselves. Without a cable
// manager nothing happens, as the overlay coordinates come from it. `touch` only selects the
// interval of the close check.
void KXMultiJack::AnimateToPlatter (bool touch)
{
    auto* manager = GetCableMgr();
    if (manager == nullptr)
        return;
    stopTimer (OPEN_ON_HOVER_TIMER);
    // Both flags must be up before the first setBounds, or resized() and moved() would store a
    // platter frame as the home.
    platterOpen = true;
    animating = true;

    animationStart = HomeInOverlay();
    toFront (false);

    auto platter = getBounds();
    if (auto* first = GetJack (0))
        platter = PlatterBounds (getBounds(), first->getWidth(), first->getHeight(), jacks.size(),
                                 manager->getLocalBounds());
    animationTarget = platter;
    animationStartMs = NowMs();
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i))
            jack->setVisible (true);

    startTimer (ANIMATION_TIMER, FRAME_MS);
    startTimer (CLOSE_CHECK_TIMER, touch ? TOUCH_CLOSE_CHECK_MS : CLOSE_CHECK_MS);
    // Draws the first frame now instead of a tick later. With animations switched off this call
    // also finishes the opening.
    ContinueAnimation();
}

// `platterOpen` falls at the start of the closing, so paint() shows the closed art, scaled to the
// shrinking bounds, while `animating` still protects `homeBounds`.
void KXMultiJack::AnimateToNormal()
{
    stopTimer (CLOSE_CHECK_TIMER);
    stopTimer (OPEN_ON_HOVER_TIMER);
    animating = true;
    hovered = false;
    platterOpen = false;
    animationStart = getBounds();
    animationTarget = HomeInOverlay();
    animationStartMs = NowMs();
    startTimer (ANIMATION_TIMER, FRAME_MS);
    ContinueAnimation();
}

// Performs one frame: sets the bounds, places the jacks, and at the end of the time stops the
// timer and settles the final state. It is called directly by both AnimateTo methods and then by
// the timer.
void KXMultiJack::ContinueAnimation()
{
    auto* manager = GetCableMgr();
    juce::int64 elapsed = NowMs() - animationStartMs;
    // Pretending that the time is over makes the first frame the last one, so the platter opens or
    // closes in one step.
    if (manager == nullptr || ! manager->Prefs().bDoJackPlatterAnimations)
        elapsed = ANIMATION_MS + 1;

    // The way home is worked out anew for each closing frame, so the target stays right if the
    // parent has moved against the overlay meanwhile.
    if (! platterOpen)
        animationTarget = HomeInOverlay();
    // Overlay and container coordinates coincide.
    setBounds (AnimationFrame (animationStart, animationTarget, elapsed));
    PlaceJacksOnCircle();

    if (elapsed >= ANIMATION_MS)
    {
        if (! platterOpen)
            for (int i = 0; i < jacks.size(); ++i)
                if (auto* jack = GetJack (i))
                    jack->setVisible (false);
        animating = false;
        stopTimer (ANIMATION_TIMER);
        if (! platterOpen)
        {
            // Returns from overlay coordinates to the parent's. `animating` is already false, so
            // moved() may take these bounds as the home again.
            setTopLeftPosition (homeBounds.getPosition());
            for (int i = 0; i < jacks.size(); ++i)
                if (auto* jack = GetJack (i))
                    jack->setTopLeftPosition (0, 0);
            // The plugs go back to the stacked jacks.
            UpdateAttachedCables();
        }
    }
}

juce::Rectangle<int> KXMultiJack::AnimationFrame (juce::Rectangle<int> start, juce::Rectangle<int> target,
                                                  juce::int64 elapsedMs)
{
    // Returning the target itself avoids a rounding error in the last frame.
    if (elapsedMs >= ANIMATION_MS)
        return target;
    // A clock set back counts as the start.
    const float t = (float) std::max<juce::int64> (0, elapsedMs) / (float) ANIMATION_MS;
    // Moves linearly and cuts the travelled part to whole pixels. From 100 to 61 at half time the
    // way is 19.5, cut to 19, which gives 81.
    auto step = [t] (int from, int to) { return from - (int) ((float) (from - to) * t); };
    return { step (start.getX(), target.getX()), step (start.getY(), target.getY()),
             step (start.getWidth(), target.getWidth()), step (start.getHeight(), target.getHeight()) };
}

// Spreads the jacks evenly on a circle and gives each position, where possible, to a jack whose
// cable leads in that direction, so that cables cross less. The angle to the other end is computed
// first, then the positions choose among the remaining jacks. Angles count clockwise from the top.
void KXMultiJack::PlaceJacksOnCircle()
{
    auto* manager = GetCableMgr();
    const int n = jacks.size();
    auto* first = GetJack (0);
    if (manager == nullptr || n == 0 || first == nullptr)
        return;

    struct Entry
    {
        KXJack* jack;
        float angle;
        bool connected;
        juce::Point<int> otherCentre;
    };
    struct ByAngle
    {
        static int compareElements (const Entry& a, const Entry& b)
        {
            return a.angle < b.angle ? -1 : (b.angle < a.angle ? 1 : 0);
        }
    };

    const auto c1 = CentreOf (manager->getLocalArea (getParentComponent(), getBounds()));
    juce::Array<Entry> entries;
    ByAngle comparator;
    for (int i = 0; i < n; ++i)
    {
        auto* jack = GetJack (i);
        if (jack == nullptr)
            continue;
        Entry entry { jack, 0.0f, false, {} };
        if (auto* cable = jack->GetCable())
        {
            auto* other = cable->getJack1 (false) == jack ? cable->getJack2 (false) : cable->getJack1 (false);
            if (other != nullptr)
            {
                const auto c2 = CentreOf (manager->getLocalArea (other->getParentComponent(), other->getBounds()));
                // The vector runs from the other end to this centre, and the quarter turn puts 0
                // at the top. An end straight to the right gives atan2 = PI, less PI / 2 is PI /
                // 2; one straight to the left gives -PI / 2, which becomes 3 PI / 2 below.
                float theta = std::atan2 ((float) (c1.y - c2.y), (float) (c1.x - c2.x)) - PI / 2.0f;
                if (theta < 0.0f)
                    theta += TWO_PI;
                entry = { jack, std::fmod (theta, TWO_PI), true, c2 };
            }
        }
        // Jacks without a known other end keep angle 0 and so sort to the front.
        entries.addSorted (comparator, entry);
    }

    const float step = TWO_PI / (float) n;
    const int jw = first->getWidth();
    // Lets the outermost jacks touch the platter's edge: a 60-pixel platter with 20-pixel jacks
    // has radius 20. The lower limit of 1 covers early frames, when the platter is hardly wider
    // than a jack.
    int radius = getWidth() / 2 - jw / 2;
    if (radius < 2)
        radius = 1;
    const int cx = getWidth() / 2 - jw / 2, cy = getHeight() / 2 - jw / 2;

    for (int slot = 0; slot < n && ! entries.isEmpty(); ++slot)
    {
        // The first position is at the right, the others follow clockwise. With radius 20 and `cx`
        // and `cy` at 20, slot 0 puts the jack's top left corner at (40, 20).
        const float a = PI / 2.0f + (float) slot * step;
        const juce::Point<int> p (cx + (int) ((float) radius * std::sin (a)), cy - (int) ((float) radius * std::cos (a)));
        const auto pInOverlay = manager->getLocalPoint (this, p);

        int chosen = -1;
        float nearest = FAR_AWAY;
        for (int i = 0; i < entries.size(); ++i)
        {
            const auto& e = entries.getReference (i);
            // Only cabled jacks less than one step away in angle compete for the position; among
            // them the one whose other end lies nearest wins.
            if (! e.connected || std::abs (a - e.angle) >= step)
                continue;
            const float distance = e.otherCentre.getDistanceFrom (pInOverlay);
            if (distance < nearest)
            {
                nearest = distance;
                chosen = i;
            }
        }
        // Without such a candidate a free jack fills the position, which saves the cabled ones for
        // positions that suit them better. If no free jack is left, the first remaining entry is
        // taken, so no position stays empty while entries remain.
        if (chosen < 0)
            for (int i = 0; i < entries.size() && chosen < 0; ++i)
                if (! entries.getReference (i).connected)
                    chosen = i;
        if (chosen < 0)
            chosen = 0;

        auto* jack = entries.getReference (chosen).jack;
        // A placed jack leaves the list, so it cannot be given a second position.
        entries.remove (chosen);
        jack->setTopLeftPosition (p);
        if (auto* cable = jack->GetCable())
        {
            cable->Update (true, false);
            cable->UpdateAnimation (true);
        }
    }
}

void KXMultiJack::OnMouseOverMultiJack (bool over)
{
    if (! isEnabled())
        return;
    if (over)
    {
        // `hovered` also guards the timer: repeated calls do not restart the delay, and a
        // multi-jack already hovered through mouseEnter does not start it here. Without a cable
        // there is nothing to choose from, so hovering does not open it.
        if (! hovered && ! animating && CountConnected() > 0)
        {
            hovered = true;
            repaint();
            startTimer (OPEN_ON_HOVER_TIMER, OPEN_ON_HOVER_MS);
        }
    }
    else if (hovered)
    {
        hovered = false;
        repaint();
    }
}

//==============================================================================
void KXMultiJack::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
    if (! dragging && ! platterOpen && ! animating && IsUsable())
        if (auto* manager = GetCableMgr())
            if (auto* first = GetFirstJackWithCable())
                manager->SetHoverJack (first->id);
}

void KXMultiJack::mouseMove (const juce::MouseEvent& e)
{
    auto* manager = GetCableMgr();
    if (manager != nullptr)
        manager->HandleMouseMoveCableLogic (e);
    // Closed, the multi-jack stands in for its first cabled jack as the hover target. Once it is
    // open, this is left to the jacks themselves.
    if (manager != nullptr && ! e.mods.isAnyMouseButtonDown() && ! platterOpen && ! animating && IsUsable())
        if (auto* first = GetFirstJackWithCable())
            manager->SetHoverJack (first->id);
    if (WantsModuleNotifications())
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXMultiJack::mouseExit (const juce::MouseEvent& e)
{
    if (IsUsable())
    {
        // Moving onto a child jack also counts as an exit. With the platter open, the close check
        // keeps running and `hovered` stays set, so that timer decides about closing.
        if (! getLocalBounds().contains (e.getPosition()) || ! platterOpen)
        {
            stopTimer (OPEN_ON_HOVER_TIMER);
            if (! platterOpen)
            {
                stopTimer (CLOSE_CHECK_TIMER);
                hovered = false;
                repaint();
            }
        }
        if (! platterOpen && ! dragging)
            if (auto* manager = GetCableMgr())
                manager->SetHoverJack (0);
        // Also clears what a press left behind if its release opened the context menu, since that
        // path returns without resetting these two.
        dragging = false;
        dragJack = nullptr;
    }
    if (WantsModuleNotifications())
        moduleComponent->MouseExited (e.mods.getRawFlags());
}

// Chooses what the press begins: quick connect with Command, the platter with two or more cables,
// otherwise a possible drag. Shift skips the platter, so the first cabled jack can be dragged
// although several have cables.
void KXMultiJack::mouseDown (const juce::MouseEvent& e)
{
    openedByPress = false;
    if (IsUsable() && ! KXJack::IsContextClick (e) && ! platterOpen && ! animating)
    {
        if (e.mods.isCommandDown())
        {
            if (auto* manager = GetCableMgr())
                manager->SetQuickConnectMode (true);
        }
        else if (CountConnected() >= 2 && ! e.mods.isShiftDown())
        {
            openedByPress = true;
            AnimateToPlatter (e.source.isTouch());
        }
        else
        {
            dragging = false;
            // A cabled jack comes first, so the drag takes hold of its existing cable; with none,
            // jack 0 is used.
            dragJack = GetFirstJackWithCable();
            if (dragJack == nullptr)
                dragJack = GetJack (0);
        }
    }
    ProcessMouseDownForNotifications (e);
}

void KXMultiJack::mouseDrag (const juce::MouseEvent& e)
{
    auto* manager = GetCableMgr();
    // The threshold counts only until the drag has begun. After that, moving back near the start
    // still continues the drag.
    if (manager != nullptr && IsUsable() && ! KXJack::IsContextClick (e) && ! manager->quickConnect
        && dragJack != nullptr && (dragging || e.getDistanceFromDragStart() > DRAG_THRESHOLD))
    {
        stopTimer (OPEN_ON_HOVER_TIMER);
        const auto position = manager->getLocalPoint (this, e.position);
        if (dragging)
            manager->OnCableDrag_Continue (dragJack, position, e);
        else
        {
            manager->OnCableDrag_Start (dragJack, position, e.mods.isShiftDown());
            dragging = true;
        }
    }
    if (WantsModuleNotifications())
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXMultiJack::mouseUp (const juce::MouseEvent& e)
{
    if (KXJack::IsContextClick (e))
    {
        ShowContextMenu (e);
        ProcessMouseUpForNotifications (e);
        return;
    }
    auto* manager = GetCableMgr();
    if (IsUsable() && manager != nullptr)
    {
        if (manager->quickConnect)
            QuickConnectClick();
        else if (dragging)
        {
            if (dragJack != nullptr)
                manager->OnCableDrag_End (dragJack, manager->getLocalPoint (this, e.position), e);
            dragging = false;
            dragJack = nullptr;
        }
        else
        {
            // A release closes or opens the platter unless its own press has just opened it.
            // `animating` alone would not tell: with animations off the platter is fully open
            // before the release and would close at once.
            if (! openedByPress && ! animating)
            {
                if (platterOpen)
                    AnimateToNormal();
                else
                    AnimateToPlatter (e.source.isTouch());
            }
            dragJack = nullptr;
        }
        // The mode stays on while Command is held, so that the other end can be clicked next.
        if (! e.mods.isCommandDown() && manager->quickConnect)
            manager->SetQuickConnectMode (false);
    }
    ProcessMouseUpForNotifications (e);
}

void KXMultiJack::mouseDoubleClick (const juce::MouseEvent& e)
{
    // When the release before the double click has already started an animation, `animating` keeps
    // this from reversing it.
    if (IsUsable() && ! animating)
    {
        if (platterOpen)
            AnimateToNormal();
        else
            AnimateToPlatter (e.source.isTouch());
    }
    if (WantsModuleNotifications() && e.mods.isLeftButtonDown())
        moduleComponent->LeftDoubleClick (e.x, e.y, e.mods.getRawFlags());
}

void KXMultiJack::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (auto* manager = GetCableMgr(); manager != nullptr && ! modifiers.isCommandDown() && manager->quickConnect)
        manager->SetQuickConnectMode (false);
}

// ShowContextMenu calls this directly with a pointer position that may lie outside the bounds, so
// the jacks' own rectangles are tested as well.
bool KXMultiJack::hitTest (int x, int y)
{
    if (getLocalBounds().contains (x, y))
        return true;
    for (int i = 0; i < jacks.size(); ++i)
        if (auto* jack = GetJack (i); jack != nullptr && jack->getBounds().contains (x, y))
            return true;
    return false;
}

void KXMultiJack::enablementChanged()
{
    repaint();
}

// Handles both clicks of a quick connect. The manager remembers the first end, either a jack or a
// multi-jack; if there is none, this click becomes the first end, otherwise a cable is made
// between the two. A click on a type that does not fit the first end is ignored.
void KXMultiJack::QuickConnectClick()
{
    auto* manager = GetCableMgr();
    if (manager == nullptr)
        return;
    auto* firstJack = dynamic_cast<KXJack*> (manager->quickConnectFirstJack.get());
    auto* firstMulti = dynamic_cast<KXMultiJack*> (manager->quickConnectFirstMultiJack.get());

    if (firstJack != nullptr || firstMulti != nullptr)
    {
        auto* own = GetJack (0);
        if (own == nullptr || CableMgr::PartnerType (own->jackType) != manager->quickConnectJackType)
            return;
        if (firstJack != nullptr)
        {
            auto* target = GetNextEmptyJack();
            if (target == nullptr)
                return;
            auto* from = firstJack;
            auto* fromMulti = Of (firstJack);
            // A first jack that already has a cable hands over to the next free one of its
            // multi-jack. A jack outside a multi-jack has no substitute and is used itself.
            if (HasCable (from))
                from = fromMulti != nullptr ? fromMulti->GetNextEmptyJack() : from;
            if (from == nullptr)
            {
                getLookAndFeel().playAlertSound();
                if (fromMulti != nullptr)
                    fromMulti->AnimateToPlatter (false);
                return;
            }
            manager->AddAndConnectCable (target->id, from->id, true);
            return;
        }
        auto* from = firstMulti->GetNextEmptyJack();
        auto* target = GetNextEmptyJack();
        if (from != nullptr && target != nullptr)
        {
            manager->AddAndConnectCable (from->id, target->id, true);
            return;
        }
        // With no free jack on one side, that side's platter is opened to show that it is full.
        getLookAndFeel().playAlertSound();
        if (from == nullptr)
            firstMulti->AnimateToPlatter (false);
        if (target == nullptr)
            AnimateToPlatter (false);
        return;
    }

    // Makes sure of a free jack, adding one if needed, before this becomes the first end. The jack
    // is not stored; it is looked up again at the second click.
    if (GetNextEmptyJack() == nullptr)
    {
        getLookAndFeel().playAlertSound();
        AnimateToPlatter (false);
        return;
    }
    manager->quickConnectFirstJack = nullptr;
    // Just one kind of first end is set at a time, as the second click asks for a single jack
    // before a multi-jack.
    manager->quickConnectFirstMultiJack = this;
    manager->quickConnectJackType = jackType;
    manager->UpdateJacksForDrag (true, GetJack (0));
}

//==============================================================================
void KXMultiJack::ShowContextMenu (const juce::MouseEvent& e)
{
    // Capturing `this` relies on the promise of ShowCableMenu to answer only while the owner
    // lives. Hover is worked out afresh afterwards, because the pointer may have moved elsewhere
    // while the menu was open.
    KXJack::ShowCableMenu (*this, core, e, CountConnected() > 0, "Disconnect Cables",
                           [this] (int result, const PopupColorPicker& picker) {
                               ApplyMenuResult (result, picker);
                               const auto mouse = getMouseXYRelative();
                               hovered = hitTest (mouse.x, mouse.y);
                               repaint();
                           });
}

// Applies the answer to the whole group. A colour goes to the plugged cables or, if there are
// none, becomes the colour for new cables; other results than the two menu items change nothing.
void KXMultiJack::ApplyMenuResult (int result, const PopupColorPicker& popup)
{
    auto* manager = GetCableMgr();
    if (manager == nullptr || core == nullptr)
        return;
    const auto& picker = popup.mPicker;
    auto& undo = core->GetUndoManager();

    if (result == KXJack::COLOUR_MENU_ITEM)
    {
        // A press between the swatches picks nothing and changes nothing.
        if (! picker.mPicked)
            return;
        if (CountConnected() > 0)
        {
            const auto name = juce::translate ("Set Cable Color");
            // One transaction spans the loop, so a single undo can give the cables their old
            // colours back.
            undo.beginNewTransaction (name);
            for (int i = 0; i < jacks.size(); ++i)
                if (auto* cable = GetJack (i) != nullptr ? GetJack (i)->GetCable() : nullptr)
                {
                    undo.perform (new CableUndo (core, CableUndo::COLOUR_CHANGE, cable, picker.mColour));
                    undo.setCurrentTransactionName (name);
                }
        }
        else
            manager->SetNewCableColour (picker.mColour, picker.mRandom);
    }
    else if (result == KXJack::DISCONNECT_MENU_ITEM)
    {
        undo.beginNewTransaction (juce::translate ("Disconnect Cables"));
        // The ids are gathered first, so the walk over the jacks is finished before the first
        // cable is deleted and no cable pointer is kept across a deletion.
        juce::Array<juce::int64> cableIds;
        for (int i = 0; i < jacks.size(); ++i)
            if (auto* cable = GetJack (i) != nullptr ? GetJack (i)->GetCable() : nullptr)
                cableIds.add (cable->id);
        for (auto id : cableIds)
            manager->DeleteCable (id, true);
    }
}

//==============================================================================
void KXMultiJack::paint (juce::Graphics& g)
{
    const auto state = ! isEnabled() ? IMAGE_STATE_DISABLED : (hovered ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL);
    if (platterOpen)
    {
        // The platter art fits exactly PLATTER_ART_JACKS jacks; for other counts a plain disc with
        // a hub is drawn.
        if (jacks.size() == PLATTER_ART_JACKS)
            platterArt.Paint (g, state, false, 0.0f, nullptr);
        else
        {
            const float w = (float) getWidth(), h = (float) getHeight();
            const auto disc = getLocalBounds().toFloat();
            g.setColour (juce::Colour (DISC_FILL));
            g.fillEllipse (disc);
            g.setColour (juce::Colour (DISC_RING));
            g.drawEllipse (disc, DISC_RING_WIDTH);
            g.setColour (juce::Colour (HUB_FILL));
            // Leaves a margin of a quarter of the width on every side: 60 by 80 gives a hub of 30
            // by 50 at (15, 15). The limits keep the size from going negative when the height is
            // under half the width.
            g.fillEllipse (w / 4.0f, w / 4.0f, std::max (0.0f, w / 2.0f), std::max (0.0f, h - w / 2.0f));
        }
        return;
    }

    if (jackArt.HasArt())
        jackArt.Paint (g, state, false, 0.0f, nullptr);
    else
    {
        // Until a skin arrives: a socket with a ring that tells it holds several.
        const auto area = getLocalBounds().toFloat().reduced (1.0f);
        g.setColour (juce::Colour (DISC_RING));
        g.fillEllipse (area);
        g.setColour (juce::Colour (HUB_FILL));
        g.fillEllipse (area.reduced (area.getWidth() * 0.22f));
    }
    if (auto* jack = GetFirstJackWithCable())
        if (auto* cable = jack->GetCable())
        {
            // A cable has two ends, and only the one plugged in here is drawn.
            const bool isFirst = cable->getJack1 (false) == jack;
            if (isFirst || cable->getJack2 (false) == jack)
            {
                // The plug is drawn where the closed multi-jack shows its jack: at its own origin.
                juce::Graphics::ScopedSaveState state2 (g);
                // While the platter closes, the jack is still away from the origin; the shift
                // cancels its position.
                g.addTransform (juce::AffineTransform::translation ((float) -jack->getX(), (float) -jack->getY()));
                cable->paintPlugEnds (g, isFirst, ! isFirst, true);
            }
        }
}
