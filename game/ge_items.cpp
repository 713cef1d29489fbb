/*
 * Moves equipment in and out of slots and passes a ship's trigger on to it. A new value for
 * TGameItemLink goes out as "onUpdate", whose handler calls setLinkPointer on the outgoing item
 * and then on the incoming one; that in turn fires the leave events or the enter events. A shot
 * travels from the ship's handlers through TSlots::Use to each matching item's start or end event,
 * and from there to the item's effects. The state sits in child nodes found by name, such as
 * "status", "used" and "parentShip", and in the item's LinkHandle_, which has to agree with the
 * link's own value.
 */
#include "game/ge_items.h"

#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "game/ge_effects.h"
#include "game/ge_events.h"
#include "game/ge_nodevals.h"
#include "game/ge_script.h"
#include "render/RE_BaseRenderUnit.h"
#include "render/RE_Components.h"

YORV_REGISTER_GAME_CLASS(TGameItem)
YORV_REGISTER_GAME_CLASS(TGameItemLink)
YORV_REGISTER_GAME_CLASS(TGameSlot)
YORV_REGISTER_GAME_CLASS(TSlots)

namespace {

// A null node gives null, so lookups can be nested without a check between them, as OnUpdate does
// with "events" and "onUpdate". The const_cast is there because const getters search through it.
template <class T>
T* ChildOf(const TBaseGameObject* node, const char* name)
{
    return node ? CachedCast<T>(const_cast<TBaseGameObject*>(node)->Find(name)) : nullptr;
}

// A null event is ignored, so callers pass ItemEvent's result unchecked. The event object is
// replaced only when one is given, while the data is always overwritten, so a null clears what an
// earlier firing left. Callers count on the handler having run on return: Bind fires "onLoadItem"
// and reads the body straight after.
void FireEvent(TGameEvent* ev, TEngineObject* obj, TEngineObject* data)
{
    if (!ev) return;
    if (obj) ev->SetEventObj(obj);
    ev->SetEventData(data);
    ev->Event();
}

std::string Text(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectStringParam>(node, name);
    return p ? p->GetValue() : std::string();
}

// A missing child reads as 0, just like a child that holds 0. In the slot checks below, a node
// without "weaponType" therefore matches one whose value is 0.
int32_t Int(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectIntParam>(node, name);
    return p ? p->GetValue() : 0;
}

float Float(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectSubParam>(node, name);
    return p ? p->GetValue() : 0.0f;
}

// Does nothing when the node is null or lacks the child, so an item without a ship can still start
// and end its use.
void AddToIntChild(TBaseGameObject* node, const char* name, int32_t delta)
{
    if (auto* p = ChildOf<TGameObjectIntParam>(node, name)) p->SetValue(p->GetValue() + delta);
}

// Shifts only the current value of a ship's statistic. A missing ship, parameter list, statistic
// or "cur" is passed over silently.
void AddToCur(TGameObject* ship, const char* name, float delta)
{
    TGameObjectParams* params = ship ? ship->Params() : nullptr;
    TGameObjectParam* p = params ? params->Param(name) : nullptr;
    if (p && p->Cur()) p->Cur()->SetValue(p->Cur()->GetValue() + delta);
}

TGameObjectParam* RateChild(const TBaseGameObject* node, const char* name)
{
    return ChildOf<TGameObjectParam>(node, name);
}


// The handle goes into seen before the descent, so items whose slots lead back to each other
// cannot recurse for ever. With A holding B and B holding A, A is set, then B, and the second
// visit to A returns at once.
void SetShipOnce(TGameItem* item, TGameObject* ship, std::set<uint32_t>& seen)
{
    if (!item || !seen.insert(item->Handle()).second) return;
    if (auto* link = ChildOf<TGameObjectFreeLink>(item, "parentShip")) link->SetValue(ship);
    for (TGameItem* inner : MountedItems(item->OwnSlots())) SetShipOnce(inner, ship, seen);
}

}  // namespace

std::vector<TGameItem*> MountedItems(const TBaseGameObject* slots)
{
    // The result is a copy taken before any handler runs. Callers fire events while looping over
    // it, so a mount or unmount in a handler does not disturb the walk over the slot list. Empty
    // slots add nothing, and a null list gives an empty vector.
    std::vector<TGameItem*> items;
    if (!slots) return items;
    int32_t it;
    slots->FirstChild(it);
    TBaseGameObject* child;
    while (slots->NextChild(it, child))
        if (auto* slot = CachedCast<TGameSlot>(child))
            if (TGameItem* item = slot->Item()) items.push_back(item);
    return items;
}

// --- TGameItem -----------------------------------------------------------------------------

void TGameItem::AddChildren()
{
    for (const char* name : {"name", "description", "master_des", "mesh", "itemmesh"})
        NewGameNode<TGameObjectStringParam>(name, this);
    for (const char* name : {"class", "weaponType", "bulletType"}) NewGameNode<TGameObjectIntParam>(name, this);
    NewGameNode<TGameObjectStringParam>("group", this);
    NewGameNode<TGameObjectIntParam>("functionalType", this);
    NewGameNode<TGameObjectParam>("durability", this);
    NewGameNode<TGameObjectParam>("quanity", this);
    NewGameNode<TGameObjectIntParam>("status", this);
    NewGameNode<TGameObjectIntParam>("used", this);
    NewGameNode<TSlots>("slots", this);
    auto* reloading = NewGameNode<TGameObjectParam>("reloading", this);
    if (reloading->Speed()) reloading->Speed()->SetValue(1.0f);
    NewGameNode<TGameObjectParam>("charge", this);
    NewGameNode<TGameObjectFreeLink>("parentShip", this);
    using THandler = void (TGameItem::*)(TEngineObject*, TEngineObject*);
    // Calls through these member pointers are still virtual, so a derived item that overrides a
    // handler gets its own version without binding again.
    const std::pair<const char*, THandler> bound[] = {
        {"onInSlot", &TGameItem::onInSlotFunc},       {"onOutSlot", &TGameItem::onOutSlotFunc},
        {"onEnable", &TGameItem::onEnableFunc},       {"onDisable", &TGameItem::onDisableFunc},
        {"onUse", &TGameItem::onUseFunc},             {"onStartUse", &TGameItem::onStartUseFunc},
        {"onEndUse", &TGameItem::onEndUseFunc},
    };
    // The handler pointer is copied into the lambda by the init-capture, because the loop variable
    // is gone by the time the event fires.
    for (const auto& [name, handler] : bound)
        NewGameNode<TGameEvent>(name, EventsList())->SetHandler([this, h = handler](TEngineObject* o, TEngineObject* d) {
            (this->*h)(o, d);
        });
    // This event hangs on the item itself and not on its events list like those above, which is
    // why ItemEvent searches in both places.
    NewGameNode<TGameEvent>("onLoadItem", this)->SetHandler([this](TEngineObject* o, TEngineObject* d) {
        onLoadItemFunc(o, d);
    });
    NewGameNode<TGameObjectSubParam>("range", this);
    NewGameNode<TGameObjectSubParam>("minRange", this)->SetValue(800.0f);
    for (const char* name : {"energyTake", "mass", "energyGive", "capacityGive", "cost"})
        NewGameNode<TGameObjectSubParam>(name, this);
    NewGameNode<TGameObjectIntParam>("isNew", this)->SetValue(1);
    NewGameNode<TGameObjectIntParam>("isNpcItem", this);
    NewGameNode<TGameObjectStringParam>("shortName", this);
    for (const char* name : {"custom", "minRank"}) NewGameNode<TGameObjectIntParam>(name, this);
    NewGameNode<TGameObjectStringParam>("subgroup", this);
    for (const char* name : {"index", "res1", "res2", "res3", "res4", "res5"})
        NewGameNode<TGameObjectIntParam>(name, this);
    // A node made by either Create or CreateEmpty starts with no holder, so the first
    // setLinkPointer has no old slot to leave.
    LinkHandle_ = 0;
}

void TGameItem::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Create(name, parent);
    AddChildren();
}

void TGameItem::CreateEmpty()
{
    TBaseGameSceneObject::CreateEmpty();
    AddChildren();
}

void TGameItem::UpdateToScript(const std::string& luaPath)
{
    MirrorSubtree(*this, luaPath);
}

void TGameItem::Delete()
{
    // Clearing the link or releasing a body may lead back here; a deletion already under way or
    // finished must not run twice.
    if (Deleted_ || Deleting_) return;
    // ClearValue skips "onUpdate", so the holder forgets the item without the leave events being
    // fired on an item that is being deleted.
    if (auto* link = CachedCast<TGameItemLink>(HoldingLink())) link->ClearValue();
    LinkHandle_ = 0;
    if (auto* hex2 = ChildOf<TGameObjectFreeLink>(this, "hex2")) {
        // The second body is known only through the "hex2" link, so it is released here by hand.
        // The link is emptied afterwards so that it does not keep naming a released unit.
        if (auto* body = CachedCast<TBaseRenderUnit>(hex2->GetValue())) body->ReleaseSelf();
        hex2->SetValue(nullptr);
    }
    TBaseGameSceneObject::Delete();
}

void TGameItem::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    if (Mesh().empty())
        ReportError("TGameItem.werifyMesh error: у предмета " + GetDebugPath() + " не прописан меш!", "mhl");
}

TGameObjectLinkParam* TGameItem::HoldingLink() const
{
    // The holder is kept as a handle and looked up on each call, so a link that has gone gives
    // null instead of a stale pointer. A link that still exists but is marked deleted counts as no
    // holder too.
    auto* link = LinkHandle_ ? FindObjectByHandleAs<TGameObjectLinkParam>(LinkHandle_) : nullptr;
    return link && !link->IsDeleted() ? link : nullptr;
}

TGameSlot* TGameItem::Slot() const
{
    // A slot's link is a direct child of the slot, so its parent tells where the item is. For an
    // item in a cargo list the cast fails and the result is null.
    TGameObjectLinkParam* link = HoldingLink();
    return link ? CachedCast<TGameSlot>(link->Parent()) : nullptr;
}

TGameObject* TGameItem::ParentShip() const
{
    return CachedCast<TGameObject>(nodevals::LinkOf(this, ParentShipLink_, "parentShip"));
}

TGameObjectFreeLink* TGameItem::ParentShipLink() const
{
    return nodevals::ChildOf(this, ParentShipLink_, "parentShip");
}

TGameObjectParam* TGameItem::ReloadingParam() const
{
    return nodevals::ChildOf(this, ReloadingLink_, "reloading");
}

TGameObjectParam* TGameItem::ChargeParam() const
{
    return nodevals::ChildOf(this, ChargeLink_, "charge");
}

TGameObjectFreeLink* TGameItem::SecondBarrel() const
{
    return nodevals::ChildOf(this, Hex2Link_, "hex2");
}

int32_t TGameItem::BulletType() const
{
    return nodevals::IntOf(this, BulletTypeLink_, "bulletType");
}

void TGameItem::SetParentShip(TGameObject* ship)
{
    std::set<uint32_t> seen;
    SetShipOnce(this, ship, seen);
}

TSlots* TGameItem::OwnSlots() const
{
    return ChildOf<TSlots>(this, "slots");
}

TGameEvent* TGameItem::ItemEvent(const char* name) const
{
    // The events list is asked first, then the item's own children, where "onLoadItem" lives. The
    // result is null when neither has the name.
    TGameEvent* ev = ChildOf<TGameEvent>(EventsList(), name);
    return ev ? ev : ChildOf<TGameEvent>(this, name);
}

int32_t TGameItem::IntValue(const char* name) const
{
    return Int(this, name);
}

void TGameItem::SetIntValue(const char* name, int32_t v)
{
    if (auto* p = ChildOf<TGameObjectIntParam>(this, name)) p->SetValue(v);
}

std::string TGameItem::Mesh() const
{
    return Text(this, "mesh");
}

std::string TGameItem::GunModelType(const std::string& gun) const
{
    // The name goes in quoted: a mesh name of any bytes names an entry and
    // runs nothing.
    return LuaEvalStr("gunmodel[" + LuaQuote(gun) + "].type");
}

void TGameItem::setLinkPointer(TGameObjectLinkParam* link)
{
    // Only an item leaving a slot is disabled and taken out; one that leaves a cargo list fires
    // neither event. LinkHandle_ must still name the old link here, because handlers that ask for
    // Slot() find it through that handle.
    if (TGameObjectLinkParam* old = HoldingLink(); old && CachedCast<TGameSlot>(old->Parent())) {
        FireEvent(ItemEvent("onDisable"), nullptr, nullptr);
        FireEvent(ItemEvent("onOutSlot"), nullptr, nullptr);
        // ClearValue and not SetValue: SetValue would fire "onUpdate" on the old link and call
        // this method again. When an item moves from slot A to slot B, this is what empties A.
        if (auto* itemLink = CachedCast<TGameItemLink>(old)) itemLink->ClearValue();
    }
    // Set before the enter events, since onInSlotFunc finds its slot through this handle.
    LinkHandle_ = link ? link->Handle() : 0;
    // Taken out with no new holder: nothing more to tell.
    if (!link) return;
    TBaseGameObject* parent = link->Parent();
    if (CachedCast<TGameSlot>(parent)) {
        FireEvent(ItemEvent("onInSlot"), nullptr, nullptr);
        FireEvent(ItemEvent("onEnable"), nullptr, nullptr);
    } else if (!CachedCast<TGameObjectCargo>(parent)) {
        ReportError("TGameItem.setLinkPointer error: " + link->GetDebugPath() + " неизвестный тип предка " +
                        (parent ? parent->ClassName() : "nil"),
                    "mhl");
    }
}

void TGameItem::onInSlotFunc(TEngineObject*, TEngineObject*)
{
    // The body is made on first mounting and kept, so later mounts reuse it. It has to exist
    // before the attach at the end of this method.
    if (!GetBRU()) FireEvent(ItemEvent("onLoadItem"), nullptr, nullptr);
    if (TGameObjectParam* reloading = RateChild(this, "reloading"))
        if (auto* tick = reloading->OnTickEvent()) tick->Activate();
    TGameSlot* slot = Slot();
    if (!slot) return;
    TBaseGameObject* owner = slot->Owner();
    auto* ownerItem = CachedCast<TGameItem>(owner);
    // A slot's owner is either a ship or another item. For a gun in a turret's slot the owner is
    // the turret, and the ship is taken from the turret's "parentShip"; a turret that is not on a
    // ship gives null.
    TGameObject* ship = ownerItem ? ownerItem->ParentShip() : CachedCast<TGameObject>(owner);
    SetParentShip(ship);
    if (ship) {
        // Mounting takes "energyTake" from the ship's current power and adds "mass" to its current
        // capacity. An item with energyTake 5 and mass 20 moves power by -5 and capacity by +20.
        AddToCur(ship, "power", -Float(this, "energyTake"));
        AddToCur(ship, "capacity", Float(this, "mass"));
    }
    // An item without a mesh stays bound to the ship but skips the type checks and the attach, so
    // onOutSlotFunc cannot assume that a body was attached.
    if (Mesh().empty()) return;
    const int32_t itemType = Int(slot, "itemType"), cls = Int(this, "class");
    if (itemType != cls)
        ReportError("TGameItem.onInSlotFunc error :_slot.itemType.value(" + std::to_string(itemType) + ")in " +
                        slot->GetDebugPath() + " <>_item.class.value(" + std::to_string(cls) + ") in " +
                        GetDebugPath(),
                    "mhl");
    const int32_t slotWeapon = Int(slot, "weaponType"), weapon = Int(this, "weaponType");
    if (slotWeapon != weapon)
        ReportError("TGameItem.onInSlotFunc error :_slot.weaponType.value(" + std::to_string(slotWeapon) + ")in " +
                        slot->GetDebugPath() + "  <>_item.weaponType.value(" + std::to_string(weapon) + ") in " +
                        GetDebugPath(),
                    "mhl");
    // A mesh named by the slot replaces the item's own, and the model type just below is looked up
    // for the replaced name.
    if (const std::string slotMesh = Text(slot, "mesh"); !slotMesh.empty())
        if (auto* mesh = ChildOf<TGameObjectStringParam>(this, "mesh")) mesh->SetValue(slotMesh);
    const std::string t = GunModelType(Mesh());
    const std::string slotClass = Text(slot, "class");
    // A slot of class "doubleGun" takes any model type; other slots need an exact match, so a
    // "gun" slot reports a "turret" model.
    if (slotClass != "doubleGun" && slotClass != t)
        ReportError("TGameItem.onInSlotFunc error: " + slot->GetDebugPath() + " slotItemType(" + slotClass +
                        ")<> gunModelType(" + t + ") " + GetDebugPath() + " ",
                    "mhl");
    TBaseRenderUnit* mount = slot->HelperUnit("helperHex");
    if (TBaseRenderUnit* body = GetBRU(); body && mount) mount->Attach(body);
    auto* hex2 = ChildOf<TGameObjectFreeLink>(this, "hex2");
    auto* body2 = hex2 ? CachedCast<TBaseRenderUnit>(hex2->GetValue()) : nullptr;
    // The second barrel is attached only when both the item's "hex2" body and the slot's second
    // mount unit exist; either can be missing, as both nodes are made on demand.
    if (TBaseRenderUnit* mount2 = slot->HelperUnit("helperHex2"); body2 && mount2) mount2->Attach(body2);
}

void TGameItem::onOutSlotFunc(TEngineObject*, TEngineObject*)
{
    // The use must end before the ship is forgotten: onEndUseFunc lowers counters on ParentShip(),
    // which is null after the next step, and the ship would keep counting an item it no longer
    // carries.
    FireEvent(ItemEvent("onEndUse"), nullptr, nullptr);
    SetParentShip(nullptr);
    if (TGameObjectParam* reloading = RateChild(this, "reloading"))
        if (auto* tick = reloading->OnTickEvent()) tick->Deactivate();
    // An item mounted without its checks (empty mesh) was never attached: a
    // second detach is a fatal report.
    if (TBaseRenderUnit* body = GetBRU(); body && body->GetAttachCount() > 0) body->Detach();
    auto* hex2 = ChildOf<TGameObjectFreeLink>(this, "hex2");
    auto* body2 = hex2 ? CachedCast<TBaseRenderUnit>(hex2->GetValue()) : nullptr;
    if (body2 && body2->GetAttachCount() > 0) body2->Detach();
}

void TGameItem::onEnableFunc(TEngineObject*, TEngineObject*)
{
    // Effects tick only while the item is enabled. "status" is set along with the ticks because
    // TSlots::Use and the antirocket handler read it to decide whether the item may start.
    if (TGameObjectEffectList* effects = Effects()) effects->EnableTicks();
    SetIntValue("status", 1);
}

void TGameItem::onDisableFunc(TEngineObject*, TEngineObject*)
{
    if (TGameObjectEffectList* effects = Effects()) effects->DisableTicks();
    SetIntValue("status", 0);
}

namespace {

// Every effect of the item's list "effects" gets eventData on that event.
void FireEffects(TGameObjectEffectList* effects, bool enable, TEngineObject* eventData)
{
    if (!effects) return;
    // The effects are collected first, so a handler that adds or removes effects does not upset
    // the walk over the list.
    std::vector<TGameObjectEffect*> list;
    int32_t it;
    effects->FirstChild(it);
    TBaseGameObject* child;
    while (effects->NextChild(it, child))
        if (auto* effect = CachedCast<TGameObjectEffect>(child)) list.push_back(effect);
    for (TGameObjectEffect* effect : list) FireEvent(enable ? effect->OnEnable() : effect->OnDisable(), nullptr, eventData);
}

}  // namespace

void TGameItem::onStartUseFunc(TEngineObject*, TEngineObject* eventData)
{
    // A second start while in use is ignored. This keeps the ship's counters balanced: each
    // counted start is matched by one end.
    if (Int(this, "used") == 1) return;
    TGameObjectParam* charge = RateChild(this, "charge");
    // No charge node or a current charge of exactly 0 refuses the start, before any counter or
    // effect is touched.
    if (!charge || !charge->Cur() || charge->Cur()->GetValue() == 0) {
        SetIntValue("used", 0);
        return;
    }
    const int32_t functional = Int(this, "functionalType");
    // The ship counts its running repair (1) and cooling (2) items. With two repair items in use
    // repairedCount is 2, and ending one leaves 1. "functionalType" must not change during the
    // use, or the end would lower a different counter from the one raised.
    if (functional == 1) AddToIntChild(ParentShip(), "repairedCount", 1);
    if (functional == 2) AddToIntChild(ParentShip(), "coolingCount", 1);
    SetIntValue("used", 1);
    FireEffects(Effects(), true, eventData);
}

void TGameItem::onEndUseFunc(TEngineObject*, TEngineObject* eventData)
{
    // Ending an idle item does nothing, so onOutSlotFunc and TSlots::EndUse may fire this event
    // without asking first.
    if (Int(this, "used") == 0) return;
    const int32_t functional = Int(this, "functionalType");
    if (functional == 1) AddToIntChild(ParentShip(), "repairedCount", -1);
    if (functional == 2) AddToIntChild(ParentShip(), "coolingCount", -1);
    // "used" is cleared before the effects are told, so an effect that fires the end again from
    // its handler stops at the check above.
    SetIntValue("used", 0);
    FireEffects(Effects(), false, eventData);
}

void TGameItem::onLoadItemFunc(TEngineObject*, TEngineObject*)
{
    const std::string mesh = Mesh();
    if (mesh.empty()) {
        ReportError("TGameItem.werifyMesh error: у предмета " + GetDebugPath() + " не прописан меш!", "mhl");
        return;
    }
    const std::string t = GunModelType(mesh);
    // Weapon type 1 carries two bodies: a cannon in "hex2", made here, and the main body made
    // below. The link node is created on first need and reused on later loads.
    if (Int(this, "weaponType") == 1) {
        auto* hex2 = ChildOf<TGameObjectFreeLink>(this, "hex2");
        if (!hex2) hex2 = NewGameNode<TGameObjectFreeLink>("hex2", this);
        hex2->SetValue(createBru("CannonClass", mesh));
    }
    std::string cls;
    // Three gun model types share the cannon body, while "turret" and "wing" have their own. Any
    // other type, including an empty one, is reported and leaves the item without a main body.
    if (t == "gun" || t == "ray" || t == "doubleGun")
        cls = "CannonClass";
    else if (t == "turret")
        cls = "TurretClass";
    else if (t == "wing")
        cls = "WingClass";
    if (cls.empty()) {
        ReportError("TGameItem.onCreatedFunc error : тип меша предмета " + t + " не поддерживается!", "mhl");
        return;
    }
    if (TBaseRenderUnit* body = createBru(cls, mesh)) SetBRUHex(body);
}

TBaseRenderUnit* TGameItem::createBru(const std::string& className, const std::string& gun)
{
    const TClassRef* cls = ClassManager().LookupClass(className);
    TEngineObject* obj = cls && cls->Create ? cls->Create() : nullptr;
    auto* unit = CachedCast<TBaseRenderUnit>(obj);
    void* loader = nullptr;
    // The class is looked up by name, so the result may be null, not a render unit, or a unit that
    // cannot load item models. Each case is cleaned up in its own way, and the caller gets null.
    if (!unit || !unit->QueryInterface(IID_IItemBodyLoader, &loader) || !loader) {
        if (unit) {
            // A unit is initialised even on this failing path before it releases itself; an object
            // that is no render unit is freed directly.
            unit->InitBRU(nullptr);
            unit->ReleaseSelf();
        } else if (obj) {
            obj->Free();
        }
        ReportError("TGameItem.createBru: unknown result.IsClassType()", "mhl");
        return nullptr;
    }
    unit->InitBRU(nullptr);
    // The name joins model, class and the unit's hex, so two bodies of the same gun get different
    // names. For gun "abc" it starts with "abc.CannonClass_".
    unit->SetName(gun + "." + className + "_" + unit->GetHex());
    static_cast<IItemBodyLoader*>(loader)->LoadItemModel(gun);
    return unit;
}

// --- TGameItemLink -------------------------------------------------------------------------

void TGameItemLink::AddChildren()
{
    SetTable(GetRootList("items"));
    auto* events = NewGameNode<TGameEventList>("events", this);
    auto* created = NewGameNode<TonCreated>("onCreated", events);
    created->SetHandler([this](TEngineObject* o, TEngineObject* d) { onCreatedFunc(o, d); });
    // A node created for the pool must not run its creation handler until it is put to use.
    if (IsDeleted()) created->Deactivate();
    NewGameNode<TGameEvent>("onUpdate", events)->SetHandler([this](TEngineObject* o, TEngineObject* d) {
        onUpdateFunc(o, d);
    });
}

void TGameItemLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectDelayedLinkParam::Create(name, parent);
    AddChildren();
}

void TGameItemLink::CreateEmpty()
{
    TGameObjectDelayedLinkParam::CreateEmpty();
    AddChildren();
}

TGameEvent* TGameItemLink::OnUpdate() const
{
    return ChildOf<TGameEvent>(ChildOf<TGameEventList>(this, "events"), "onUpdate");
}

void TGameItemLink::SetValue(TEngineObject* obj)
{
    // The event carries the old value as object and the new one as data, and fires before the
    // value is stored. The order matters: the old item's leave clears this link, and the base call
    // afterwards writes the new item over that null.
    if (TGameEvent* update = OnUpdate()) {
        update->SetEventObj(GetValue());
        update->SetEventData(obj);
        update->Event();
    }
    TGameObjectDelayedLinkParam::SetValue(obj);
}

void TGameItemLink::ClearValue()
{
    TGameObjectDelayedLinkParam::SetValue(nullptr);
}

void TGameItemLink::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    // A link that already holds an item when its creation completes reports it as a change from
    // nothing, so the item is mounted by the same path as a later change.
    TEngineObject* item = GetValue();
    if (!item) return;
    if (TGameEvent* update = OnUpdate()) {
        // The old item is set to null explicitly, because the event keeps its last object and a
        // stale one would be told to leave.
        update->SetEventObj(nullptr);
        update->SetEventData(item);
        update->Event();
    }
}

void TGameItemLink::onUpdateFunc(TEngineObject* eventObj, TEngineObject* eventData)
{
    // A link in a slot needs the slot's mount unit, so binding is tried once here. If the model
    // offers none, neither item is told. Links in a cargo list have no mount point and go straight
    // on.
    if (auto* slot = CachedCast<TGameSlot>(Parent())) {
        if (!slot->HelperUnit()) slot->Bind();
        if (!slot->HelperUnit()) return;
    }
    // The outgoing item leaves first, so its parts are detached before the incoming item is
    // attached to the same mount unit. Setting the same item again takes it out and mounts it
    // anew.
    if (auto* old = CachedCast<TGameItem>(eventObj)) old->setLinkPointer(nullptr);
    if (auto* item = CachedCast<TGameItem>(eventData)) item->setLinkPointer(this);
}

// --- TGameSlot -----------------------------------------------------------------------------

void TGameSlot::MakeChildren()
{
    auto* events = NewGameNode<TGameEventList>("events", this);
    auto* created = NewGameNode<TonCreated>("onCreated", events);
    created->SetHandler([this](TEngineObject*, TEngineObject*) { onCreatedFunc(); });
    // An empty pool node waits inactive.
    if (IsDeleted()) created->Deactivate();
    NewGameNode<TonDestroyed>("onDestroyed", events)->SetHandler([this](TEngineObject*, TEngineObject*) {
        onDestroyedFunc();
    });
    NewGameNode<TGameObjectStringParam>("helper", this);
    NewGameNode<TGameObjectFreeLink>("helperHex", this);
    NewGameNode<TGameObjectStringParam>("class", this);
    NewGameNode<TGameObjectStringParam>("state", this);
    NewGameNode<TGameObjectIntParam>("itemType", this);
    NewGameNode<TGameObjectIntParam>("weaponType", this);
    NewGameNode<TGameItemLink>("item", this);
    NewGameNode<TGameObjectStringParam>("mesh", this);
}

void TGameSlot::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameSlot::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameSlot::onCreatedFunc()
{
    if (HelperUnit()) Bind();
}

void TGameSlot::onDestroyedFunc()
{
    ReportError("TGameSlot.onDestroyedFunc error: функция не прописана", "mhl");
}

TBaseGameObject* TGameSlot::Owner() const
{
    // The slot's parent is the slot list, and the list's parent is the ship or item that has it.
    return Parent() ? Parent()->Parent() : nullptr;
}

TGameItem* TGameSlot::Item() const
{
    auto* link = ChildOf<TGameItemLink>(this, "item");
    return link ? CachedCast<TGameItem>(link->GetValue()) : nullptr;
}

TBaseRenderUnit* TGameSlot::HelperUnit(const char* link) const
{
    auto* hex = ChildOf<TGameObjectFreeLink>(this, link);
    return hex ? CachedCast<TBaseRenderUnit>(hex->GetValue()) : nullptr;
}

TBaseRenderUnit* TGameSlot::MountAt(TBaseRenderUnit* body, TBaseGameObject* owner, const std::string& helper)
{
    IGameInterface* ops = body->GetGameOps();
    std::string path;
    if (ops) ops->GetFileName(path);
    TBaseRenderUnit* unit = nullptr;
    // The owner's body looks up the helper by name in its model file and hands back the mount
    // unit. No game interface, a refused call and a null unit all end in the same report.
    if (!ops || !ops->AttachSlot(path, helper, unit) || !unit) {
        ReportError("TGameSlotOnCreated.defEventFunc error: невозможно зарегистрировать слот " + GetDebugPath() +
                        "(хелпер \"" + helper + "\") на обьекте " + owner->GetDebugPath() +
                        " ,возможно на меше нет соответствующего хелпера",
                    "mhl");
        return nullptr;
    }
    return unit;
}

void TGameSlot::Bind()
{
    auto* owner = CachedCast<TBaseGameSceneObject>(Owner());
    if (!owner) return;
    TBaseRenderUnit* body = owner->GetBRU();
    // An item may own slots before its body has been made, so the body is loaded on demand and
    // read again below. A ship without a body cannot be helped this way, and the bind ends
    // quietly.
    if (!body)
        if (auto* item = CachedCast<TGameItem>(owner)) FireEvent(item->ItemEvent("onLoadItem"), nullptr, nullptr);
    body = owner->GetBRU();
    if (!body) return;
    TBaseRenderUnit* unit = MountAt(body, owner, Text(this, "helper"));
    if (!unit) return;
    if (auto* hex = ChildOf<TGameObjectFreeLink>(this, "helperHex")) hex->SetValue(unit);
    // "helper2" is not among the children made by default; only a slot that was given one gets a
    // second mount unit. Its link is written even when the mount failed, so an old unit does not
    // stay behind.
    if (!Find("helper2")) return;
    TBaseRenderUnit* unit2 = MountAt(body, owner, Text(this, "helper2"));
    auto* hex2 = ChildOf<TGameObjectFreeLink>(this, "helperHex2");
    if (!hex2) hex2 = NewGameNode<TGameObjectFreeLink>("helperHex2", this);
    hex2->SetValue(unit2);
}

// --- TSlots --------------------------------------------------------------------------------

void TSlots::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    SetDefaultChildClass(&TGameSlot::StaticClass());
}

void TSlots::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    SetDefaultChildClass(&TGameSlot::StaticClass());
}

// The same seen set goes through the whole recursion, so an item reachable by two ways gets its
// event once per call.
void TSlots::Use(int32_t cls, TEngineObject* eventData, bool start, std::set<uint32_t>& seen)
{
    for (TGameItem* item : MountedItems(this)) {
        // An item in its own slots would start itself for ever.
        if (!seen.insert(item->Handle()).second) continue;
        // A disabled item is passed over together with everything in its own slots. Ending has no
        // such condition, so an item disabled during its use can still be ended.
        if (start && item->IntValue("status") != 1) continue;
        if (cls == kAnyClass || item->IntValue("class") == cls)
            FireEvent(item->ItemEvent(start ? "onStartUse" : "onEndUse"), nullptr, eventData);
        // The descent does not depend on the class. For StartUse(1), a class 2 item gets no event
        // itself, but a class 1 gun in its slots does.
        if (TSlots* inner = item->OwnSlots()) inner->Use(cls, eventData, start, seen);
    }
}

void TSlots::StartUse(int32_t cls, TEngineObject* eventData)
{
    std::set<uint32_t> seen;
    Use(cls, eventData, true, seen);
}

void TSlots::EndUse(int32_t cls, TEngineObject* eventData)
{
    std::set<uint32_t> seen;
    Use(cls, eventData, false, seen);
}

// --- The ship's trigger --------------------------------------------------------------------

void TGameObject::onShipBeginShotFunc(TEngineObject*, TEngineObject* eventData)
{
    // The trigger addresses items of class 1 only, and the end below uses the same class so that
    // it reaches the items started here.
    if (auto* slots = ChildOf<TSlots>(this, "slots")) slots->StartUse(1, eventData);
}

void TGameObject::onShipEndShotFunc(TEngineObject*, TEngineObject* eventData)
{
    if (auto* slots = ChildOf<TSlots>(this, "slots")) slots->EndUse(1, eventData);
}

// An antirocket device fires once: started and ended at the rocket lock.
void TGameObject::onShipDropAntirocketFunc(TEngineObject*, TEngineObject* eventData)
{
    constexpr int32_t Antirocket = 4;
    // Only items directly in the ship's slots are looked at; unlike TSlots::Use, this does not go
    // down into items' own slots.
    for (TGameItem* item : MountedItems(ChildOf<TSlots>(this, "slots"))) {
        if (item->IntValue("functionalType") != Antirocket || item->IntValue("status") != 1) continue;
        // Both events get the same data. The end follows at once, so "used" is back to 0 and the
        // next drop can start the device again while charge remains.
        FireEvent(item->ItemEvent("onStartUse"), nullptr, eventData);
        FireEvent(item->ItemEvent("onEndUse"), nullptr, eventData);
    }
}
