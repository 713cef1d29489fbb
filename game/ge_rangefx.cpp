/*
 * Measures on each tick which entries of one list lie in reach of another list's entries and turns
 * the counts into a script event. The tick clears the counts, drops empty links, copies both lists
 * into flat arrays through Gather and tests the pairs with RangedTouch. The universal effect runs
 * that tick first and picks its event from the counts it left. The nodes these methods work on are
 * made by Create or CreateEmpty and found again by name.
 */
#include "game/ge_rangefx.h"

#include <cmath>

#include "game/ge_events.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "platform/rtl.h"
#include "render/RE_BaseRenderUnit.h"

// In this order at start-up.
YORV_REGISTER_GAME_CLASS(TGameUniversalRangeEffect)
YORV_REGISTER_GAME_CLASS(TGameObjectRangedLink)

// --- TGameObjectRangedLink ------------------------------------------------------------------

void TGameObjectRangedLink::AddChildren()
{
    // Both ways of creation come through here, so an entry has the same two children either way;
    // Obj and Radius look them up by these names.
    NewGameNode<TGameObjectLink>("obj", this);
    NewGameNode<TGameObjectSubParam>("radius", this);
}

void TGameObjectRangedLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    AddChildren();
}

void TGameObjectRangedLink::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    AddChildren();
}

TGameObjectLinkParam* TGameObjectRangedLink::Obj() const
{
    return CachedCast<TGameObjectLinkParam>(const_cast<TGameObjectRangedLink*>(this)->Find("obj"));
}

TGameObjectSubParam* TGameObjectRangedLink::Radius() const
{
    return CachedCast<TGameObjectSubParam>(const_cast<TGameObjectRangedLink*>(this)->Find("radius"));
}

// --- TGameObjsLinksList ---------------------------------------------------------------------

void TGameObjsLinksList::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    SetDefaultChildClass(&TGameObjectRangedLink::StaticClass());
}

void TGameObjsLinksList::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    SetDefaultChildClass(&TGameObjectRangedLink::StaticClass());
}

void TGameObjsLinksList::DropEmpty()
{
    // Entries are gathered first and deleted after the loop, so the list does not change under the
    // iterator.
    std::vector<TBaseGameObject*> empty;
    int32_t it;
    FirstChild(it);
    TBaseGameObject* child;
    while (NextChild(it, child)) {
        auto* link = CachedCast<TGameObjectRangedLink>(child);
        TGameObjectLinkParam* obj = link ? link->Obj() : nullptr;
        // A child that is no ranged link is left alone; a ranged link without an obj child counts
        // as empty.
        if (link && (!obj || !obj->GetValue())) empty.push_back(link);
    }
    for (TBaseGameObject* link : empty) link->Delete();
    if (!empty.empty()) PackChildren();
}

// --- TGameRangeEffect -----------------------------------------------------------------------

void TGameRangeEffect::AddChildren()
{
    NewGameNode<TGameObjectIntParam>("inRadiusAll", this);
    NewGameNode<TGameObjectIntParam>("inRadiusSingle", this);
    // This count hangs under Events(), not under the effect, and Count looks for it there; the
    // base class's creation has to run before this.
    NewGameNode<TGameObjectIntParam>("outRadiusAll", Events());
    NewGameNode<TGameObjsLinksList>("objs1", this);
    NewGameNode<TGameObjsLinksList>("objs2", this);
    NewGameNode<TGameObjectFreeLink>("funcInRange", this);
    NewGameNode<TGameObjectFreeLink>("funcOutRange", this);
}

void TGameRangeEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectEffect::Create(name, parent);
    AddChildren();
}

void TGameRangeEffect::CreateEmpty()
{
    TGameObjectEffect::CreateEmpty();
    AddChildren();
}

TGameObjsLinksList* TGameRangeEffect::Objs1() const
{
    return CachedCast<TGameObjsLinksList>(const_cast<TGameRangeEffect*>(this)->Find("objs1"));
}

TGameObjsLinksList* TGameRangeEffect::Objs2() const
{
    return CachedCast<TGameObjsLinksList>(const_cast<TGameRangeEffect*>(this)->Find("objs2"));
}

TGameObjectIntParam* TGameRangeEffect::Count(const char* name) const
{
    TBaseGameObject* owner = std::string(name) == "outRadiusAll" ? static_cast<TBaseGameObject*>(Events())
                                                                 : const_cast<TGameRangeEffect*>(this);
    return owner ? CachedCast<TGameObjectIntParam>(owner->Find(name)) : nullptr;
}

int32_t TGameRangeEffect::InRadiusAll() const
{
    TGameObjectIntParam* n = Count("inRadiusAll");
    return n ? n->GetValue() : 0;
}

int32_t TGameRangeEffect::OutRadiusAll() const
{
    TGameObjectIntParam* n = Count("outRadiusAll");
    return n ? n->GetValue() : 0;
}

void TGameRangeEffect::onEnableFunc(TEngineObject*, TEngineObject*)
{
    Enabled_ = 1;
    if (TonTick* tick = OnTick()) tick->Activate();
}

void TGameRangeEffect::onDisableFunc(TEngineObject*, TEngineObject*)
{
    Enabled_ = 0;
    if (TonTick* tick = OnTick()) tick->Deactivate();
}

bool RangedTouch(const TD3DXVector3& a, float ra, const TD3DXVector3& b, float rb)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // The distance is rounded before the radii are taken off, and the rest is rounded again, so
    // the radii must exceed the rounded distance by about half a unit. At distance 10.4, radii of
    // 6 and 5 give 10 - 11 = -1, a touch; radii of 5 and 5.2 give -0.2, rounded to 0, no touch.
    const auto d = static_cast<int32_t>(rtl::Round(std::sqrt(dx * dx + dy * dy + dz * dz)));
    return rtl::Round(static_cast<float>(d) - (ra + rb)) < 0;
}

void TGameRangeEffect::Gather(TGameObjsLinksList* list, std::vector<TEntry>& out) const
{
    out.clear();
    if (!list) return;
    int32_t it;
    list->FirstChild(it);
    TBaseGameObject* child;
    while (list->NextChild(it, child)) {
        auto* link = CachedCast<TGameObjectRangedLink>(child);
        if (!link) continue;
        TGameObjectLinkParam* obj = link->Obj();
        auto* scene = obj ? CachedCast<TBaseGameSceneObject>(obj->GetValue()) : nullptr;
        TBaseRenderUnit* body = scene ? scene->GetBRU() : nullptr;
        // Without a body there is nothing to measure: out of reach.
        if (!body) {
            // The entry is pushed all the same: in objs2 it counts as out, in objs1 it touches
            // nothing.
            out.push_back({{}, 0.0f, false});
            continue;
        }
        TGameObjectSubParam* radius = link->Radius();
        float r = radius ? radius->GetValue() : 0.0f;
        if (r == 0) {
            body->GetBounds(nullptr, nullptr, &r);
            // Stored back, so later ticks use this reach without asking for the bounds; a body
            // that changes size afterwards keeps it until radius is set to 0 again.
            if (radius) radius->SetValue(r);
        }
        TEntry e{{}, r, true};
        body->GetPosition(e.Position);
        out.push_back(e);
    }
}

void TGameRangeEffect::onTickFunc(TEngineObject*, TEngineObject*)
{
    for (const char* name : {"inRadiusAll", "inRadiusSingle", "outRadiusAll"})
        if (TGameObjectIntParam* n = Count(name)) n->SetValue(0);
    TGameObjsLinksList* objs1 = Objs1();
    TGameObjsLinksList* objs2 = Objs2();
    // Dropped before Gather, so a link whose object is gone does not count as out of reach.
    if (objs1) objs1->DropEmpty();
    if (objs2) objs2->DropEmpty();
    Gather(objs1, Entries1_);
    Gather(objs2, Entries2_);
    int32_t in = 0, out = 0;
    for (const TEntry& e2 : Entries2_) {
        // An entry of objs2 counts once however many entries of objs1 touch it, so in + out is the
        // number gathered. If three entries are touched by 2, 0 and 1 others, in is 2 and out is
        // 1; with objs1 empty all three are out.
        int32_t touched = 0;
        if (e2.Body)
            for (const TEntry& e1 : Entries1_)
                if (e1.Body && RangedTouch(e1.Position, e1.Radius, e2.Position, e2.Radius)) ++touched;
        if (touched == 0)
            ++out;
        else
            ++in;
    }
    if (TGameObjectIntParam* n = Count("inRadiusAll")) n->SetValue(in);
    if (TGameObjectIntParam* n = Count("outRadiusAll")) n->SetValue(out);
}

// --- TGameUniversalRangeEffect --------------------------------------------------------------

void TGameUniversalRangeEffect::AddEvents()
{
    using THandler = void (TGameUniversalRangeEffect::*)(TEngineObject*, TEngineObject*);
    const std::pair<const char*, THandler> bound[] = {
        {"onAllInRange", &TGameUniversalRangeEffect::onAllInRangeFunc},
        {"onOneInRange", &TGameUniversalRangeEffect::onOneInRangeFunc},
        {"onNoneInRange", &TGameUniversalRangeEffect::onNoneInRangeFunc},
    };
    // The member pointer is copied into h, because bound is gone by the time an event fires.
    // Called through this, it reaches an override of the virtual handler.
    for (const auto& [name, handler] : bound)
        NewGameNode<TGameEvent>(name, Events())->SetHandler([this, h = handler](TEngineObject* o, TEngineObject* d) {
            (this->*h)(o, d);
        });
}

void TGameUniversalRangeEffect::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameRangeEffect::Create(name, parent);
    AddEvents();
}

void TGameUniversalRangeEffect::CreateEmpty()
{
    TGameRangeEffect::CreateEmpty();
    AddEvents();
}

void TGameUniversalRangeEffect::onTickFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    TGameRangeEffect::onTickFunc(eventObj, eventData);
    TGameObjsLinksList* objs2 = Objs2();
    int32_t n = 0;
    if (objs2) {
        int32_t it;
        objs2->FirstChild(it);
        TBaseGameObject* child;
        while (objs2->NextChild(it, child)) ++n;
    }
    const int32_t in = InRadiusAll();
    const char* name = nullptr;
    // The test for none comes first, so an empty objs2 (0 entries, 0 out) picks onNoneInRange,
    // though 0 also equals in. With 3 entries, 3 out picks none, 3 in picks all, and both 1 in and
    // 2 in pick onOneInRange.
    if (n == OutRadiusAll())
        name = "onNoneInRange";
    else if (n == in)
        name = "onAllInRange";
    else if (in != 0)
        name = "onOneInRange";
    TGameEventList* events = Events();
    auto* ev = name && events ? CachedCast<TGameEvent>(events->Find(name)) : nullptr;
    // An event without text does not use up the effect: it stays and counts again on the next
    // tick.
    if (!ev || ev->Code().empty()) return;
    ev->Event();
    // Deleted last, so the effect and its counts are still there while the event runs.
    Delete();
}
