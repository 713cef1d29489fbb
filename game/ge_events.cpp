#include "game/ge_events.h"

#include <algorithm>
#include <array>
#include <exception>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "game/ge_objects.h"
#include "game/ge_param.h"
#include "render/RE_BaseRenderUnit.h"

YORV_REGISTER_GAME_CLASS(TGameEvent)
YORV_REGISTER_GAME_CLASS(TonTick)
YORV_REGISTER_GAME_CLASS(TonCreated)
YORV_REGISTER_GAME_CLASS(TonLoad)
YORV_REGISTER_GAME_CLASS(tOnCollision)
YORV_REGISTER_GAME_CLASS(TonDestroyed)
YORV_REGISTER_GAME_CLASS(TGameEventList)
YORV_REGISTER_GAME_CLASS(TGameEventManager)

TBaseGameObject* TGameEventList::FixedEvent(TFixedEvent which)
{
    static constexpr const char* names[FixedEventCount] = {"onCreated", "onDestroyed", "onCollision",
                                                            "onEnable",  "onDisable",   "onTick"};
    return LinkedChild(Fixed_[which], names[which]);
}

namespace {

// The handle as scripts see it: signed decimal.
std::string HandleText(const TEngineObject* obj)
{
    return IntToStr32(static_cast<int32_t>(obj->Handle()));
}

// The object behind a handle argument of Execute; "0" is none. A number that
// names no live object is refused: taken as the object it would be a
// dangling target.
bool ObjectFromHandleArg(lua_State* L, int index, const std::string& context, TEngineObject*& out)
{
    const std::string text = LuaArgStr(L, index);
    const int32_t handle = ads2i(text, context);
    out = nullptr;
    if (handle == 0) return true;
    out = FindObjectByHandle(static_cast<uint32_t>(handle));
    if (out) return true;
    ReportError(context + ": no live object has the handle " + text, "mhl");
    return false;
}

}  // namespace

// --- TGameEvent ----------------------------------------------------------------------

void TGameEvent::MakeChildren()
{
    CreateChildList();
    Children_->reserve(4);
    NewGameNode<TGameObjectFreeLink>("eventObj", this);
    NewGameNode<TGameObjectFreeLink>("eventData", this);
    NewGameNode<TGameObjectStringParam>("event", this);
    NewGameNode<TGameObjectIntNonSavedParam>("active", this);
}

void TGameEvent::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
    // The owner of the "events" list the event sits in.
    if (parent && parent->Parent()) EventObjLink()->SetValue(parent->Parent());
    Manager_ = nullptr;
    Activatable_ = 0;
    Fired_ = 0;
    ManagedIndex_ = -1;
}

void TGameEvent::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

bool TGameEvent::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_IGameEvent) {
        *out = static_cast<IGameEvent*>(this);
        return true;
    }
    if (iid == IID_IGameCollisionEvent) {
        *out = static_cast<IGameCollisionEvent*>(this);
        return true;
    }
    return TBaseGameObjectList::QueryInterface(iid, out);
}

void TGameEvent::BindManager(const char* rootList)
{
    Activatable_ = 1;
    Manager_ = CachedCast<TBaseGameObjectList>(GetRootList(rootList));
}

TGameObjectFreeLink* TGameEvent::EventObjLink() const
{
    return const_cast<TGameEvent*>(this)->LinkedChild(EventObjLink_, "eventObj");
}

TGameObjectFreeLink* TGameEvent::EventDataLink() const
{
    return const_cast<TGameEvent*>(this)->LinkedChild(EventDataLink_, "eventData");
}

TGameObjectStringParam* TGameEvent::CodeParam() const
{
    return const_cast<TGameEvent*>(this)->LinkedChild(CodeLink_, "event");
}

TEngineObject* TGameEvent::GetEventObj() const
{
    TGameObjectFreeLink* link = EventObjLink();
    return link ? link->GetValue() : nullptr;
}

TEngineObject* TGameEvent::GetEventData() const
{
    TGameObjectFreeLink* link = EventDataLink();
    return link ? link->GetValue() : nullptr;
}

void TGameEvent::SetEventData(TEngineObject* obj)
{
    TGameObjectFreeLink* link = EventDataLink();
    // A plain link that holds obj already has nothing to do: its class is
    // not read (the ticked pass sets the same list every tick).
    if (!link || (EventDataLink_.Exact && link->GetValue() == obj)) return;
    link->SetValue(obj);
}

void TGameEvent::SetEventObj(TEngineObject* obj)
{
    if (TGameObjectFreeLink* link = EventObjLink()) link->SetValue(obj);
}

std::string TGameEvent::Code() const
{
    TGameObjectStringParam* code = CodeParam();
    return code ? code->GetValue() : std::string();
}

void TGameEvent::SetCode(const std::string& code)
{
    if (TGameObjectStringParam* param = CodeParam()) param->SetValue(code);
}

void TGameEvent::stringUpdate(const std::string& text)
{
    SetCode(text);
}

std::string TGameEvent::stringValue()
{
    return Code();
}

bool TGameEvent::IsActive() const
{
    auto* active = const_cast<TGameEvent*>(this)->LinkedChild(ActiveLink_, "active");
    return active && active->GetValue() == 1;
}

void TGameEvent::SetActive(int32_t value)
{
    if (auto* active = LinkedChild(ActiveLink_, "active")) active->SetValue(value);
}

void TGameEvent::Delete()
{
    Deactivate();
    TBaseGameObjectList::Delete();
}

void TGameEvent::CopyStructureTo(TBaseGameObject* target)
{
    // A target event that is registered would keep its manager slot with its
    // flag cleared: it would go on firing and could never be taken out.
    if (auto* ev = CachedCast<TGameEvent>(target); ev && ev != this) ev->Deactivate();
    const bool wasActive = IsActive();
    SetActive(0);
    TBaseGameObjectList::CopyStructureTo(target);
    if (wasActive) SetActive(1);
}

int TGameEvent::Execute(lua_State* L)
{
    const int count = LuaArgCount(L);
    const std::string context = "TGameEvent.Execute error " + GetDebugPath();
    TEngineObject* obj = nullptr;
    if (count >= 2) {
        if (!ObjectFromHandleArg(L, 2, context, obj)) return 0;
        SetEventObj(obj);
    }
    if (count >= 3) {
        if (!ObjectFromHandleArg(L, 3, context, obj)) return 0;
        SetEventData(obj);
    }
    Event();
    return 0;
}

void TGameEvent::Activate()
{
    if (!Activatable_) {
        ReportError("TGameEvent.Activate error: попытка активизации обьекта " + GetDebugPath() + " ", "mhl");
        return;
    }
    if (Manager_ && !IsActive()) {
        SetActive(1);
        ManagedIndex_ = Manager_->Add(this);
    }
}

void TGameEvent::Deactivate()
{
    if (!IsActive()) return;
    SetActive(0);
    if (!Manager_) return;
    if (ManagedIndex_ == -1) {
        ReportError("TGameEvent.Deactivate error: managedIndex=-1", "mhl");
        return;
    }
    const TGameChildList* list = Manager_->Children();
    const auto index = static_cast<size_t>(ManagedIndex_);
    if (!list || index >= list->size() || (*list)[index] != this) {
        ReportError("TGameEvent.Deactivate error:eventManager.objects[managedIndex]<>self", "mhl");
        return;
    }
    Manager_->ClearSlot(index);
    ManagedIndex_ = -1;
}

void TGameEvent::CallHandler()
{
    CallHandlerWith(GetEventObj(), GetEventData());
}

void TGameEvent::CallHandlerWith(TEngineObject* obj, TEngineObject* data)
{
    try {
        Handler_(obj, data);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        WriteErrLog("TGameEvent.Event: AV: " + Name_);
        if (Parent_ && Parent_->Parent()) Parent_->Parent()->SaveToFile(LogDir + "/last_AV_object.lua");
        ReportError("Exception in the event object " + GetDebugPath() + " ", "mhl");
    }
}

void TGameEvent::RunCode()
{
    const std::string code = Code();
    if (code.empty() || !LuaMachine) return;
    // One chunk per code text, whatever event runs it: the handles and the
    // path arrive as arguments, so the compiled chunk is shared by every
    // object with this code. The code ends its own line: a trailing comment
    // would otherwise swallow the closing emptyHook call and leave the hook set.
    const std::string path = GetDebugPath();
    std::optional<std::string> objHandle, dataHandle;
    if (TEngineObject* obj = GetEventObj()) objHandle = HandleText(obj);
    if (TEngineObject* data = GetEventData()) dataHandle = HandleText(data);
    const std::string chunk = "local yorv_path, yorv_h1, yorv_h2 = ... tmp={} tmp[1]=yorv_h1 tmp[2]=yorv_h2 "
                              "setHook(yorv_path," + LuaQuote(code) + "); " + code + "\n; emptyHook(); ";
    std::exception_ptr fault;
    try {
        fault = LuaMachine->DoStringWithArgs(chunk, {path, objHandle, dataHandle});
    } catch (...) {
        fault = std::current_exception();
    }
    if (!fault) return;
    try {
        std::rethrow_exception(fault);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        ReportError("Exception in object " + path + " in string " + code, "mhl");
    }
}

void TGameEvent::PrefetchNode(const TBaseGameObject* node)
{
    const char* at = reinterpret_cast<const char*>(node);
    for (size_t line = 0; line < sizeof(TGameEvent); line += 64) __builtin_prefetch(at + line);
}

void TGameEvent::PrefetchFixedChildren() const
{
    // Only remembered nodes that are still current: a stale one may be freed.
    if (const TGameObjectFreeLink* link = CurrentLinked(EventObjLink_)) link->PrefetchValue();
    if (const TGameObjectFreeLink* link = CurrentLinked(EventDataLink_)) link->PrefetchValue();
    PrefetchOwner();
}

void TGameEvent::PrefetchOwner() const
{
    if (Parent_) __builtin_prefetch(Parent_);
}

void TGameEvent::Event()
{
    if (Deleted_) return;
    Fired_ = 1;
    if (!Handler_) {
        ReportError(" TGameEvent.Event error:" + GetDebugPath() + " fvalue not assigned", "mhl");
        return;
    }
    CallHandler();
    RunCode();
}

bool TGameEvent::MakeHeldFiring(TEngineObject*& obj, const TBaseGameObject* list) const
{
    // TonTick first: an unequal type_info may compare the names.
    const std::type_info& cls = typeid(*this);
    if (cls != typeid(TonTick) && cls != typeid(TGameEvent)) return false;
    // Events with code first fail here, made again after every firing.
    const TGameObjectStringParam* code = CurrentLinked(CodeLink_);
    if (!code || !CodeLink_.Exact || !code->GetValue().empty()) return false;
    const TGameObjectFreeLink* data = CurrentLinked(EventDataLink_);
    const TGameObjectFreeLink* owner = CurrentLinked(EventObjLink_);
    if (!Handler_ || !data || !EventDataLink_.Exact || data->GetValue() != list || !owner || !EventObjLink_.Exact)
        return false;
    // Their changes move the epoch the held firing is checked against.
    MarkInTickCopy();
    data->MarkInTickCopy();
    owner->MarkInTickCopy();
    code->MarkInTickCopy();
    obj = owner->GetValue();
    return true;
}

void TGameEvent::UnmarkHeldNodes() const
{
    UnmarkInTickCopy();
    for (const TGameObjectFreeLink* link : {CurrentLinked(EventDataLink_), CurrentLinked(EventObjLink_)})
        if (link) link->UnmarkInTickCopy();
    if (const TGameObjectStringParam* code = CurrentLinked(CodeLink_)) code->UnmarkInTickCopy();
}

void TGameEvent::FireAsHeld(TEngineObject* obj, TEngineObject* list, uint64_t epoch)
{
    // What Event() does with the links and the code as they were kept; the
    // link already names list, so setting it would change nothing.
    if (Deleted_) return;
    Fired_ = 1;
    CallHandlerWith(obj, list);
    if (TickCopyEpoch() != epoch) RunCode();
}

// --- Ticked events -------------------------------------------------------------------

void TonTick::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEvent::Create(name, parent);
    BindManager("ticked");
}

void TonTick::CreateEmpty()
{
    TGameEvent::CreateEmpty();
    BindManager("ticked");
}

void TGameObjectParamTick::Event()
{
    Fired_ = 1;
    if (Handler_) {
        Handler_(GetEventObj(), GetEventData());
        return;
    }
    if (!Param_) {
        ReportError(" TGameEvent.Event error:" + GetDebugPath() + " fvalue not assigned", "mhl");
        return;
    }
    Param_->OnTick(GetEventData());
}

bool TGameObjectParamTick::MakeQuickFiring(TQuickTick& tick, TQuickCheck& check, const tTickedObjects* list) const
{
    // A copy known to hold is fired without setting the link: it must name
    // the list already (the firing just made may have pointed it elsewhere).
    const TGameObjectFreeLink* data = CurrentLinked(EventDataLink_);
    if (Handler_ || !Param_ || !data || !EventDataLink_.Exact || data->GetValue() != list ||
        !Param_->CurrentTickLinks(tick.Links, check.ParamGen))
        return false;
    tick.Param = Param_;
    // Their changes move the epoch a held copy is checked against.
    MarkInTickCopy();
    data->MarkInTickCopy();
    Param_->MarkInTickCopy();
    check.Data = const_cast<TGameObjectFreeLink*>(data);
    check.Gen = ChildGen_;
    check.Lines = {FirstLine(), data->TargetLine(), Param_->FirstLine(), tick.Links.Cur->ValueLine(),
                   tick.Links.Speed->ValueLine()};
    return true;
}

bool TGameObjectParamTick::FireQuick(TQuickTick& tick, const TQuickCheck& check, tTickedObjects* list)
{
    // The copy was made without a handler and from Param_; SetHandler and
    // SetParam move the generation on. A link that names something else is
    // set through the nodes.
    if (check.Gen != ChildGen_ || check.Data->GetValue() != list || !tick.Param->TickLinksHold(check.ParamGen))
        return false;
    Fired_ = 1;
    tick.Param->TickWith(tick.Links, list, static_cast<double>(list->Dt()));
    return true;
}

void TGameObjectParamTick::PrefetchFixedChildren() const
{
    if (const TGameObjectFreeLink* link = CurrentLinked(EventDataLink_)) {
        if (EventDataLink_.Exact)
            link->PrefetchTarget();
        else
            link->PrefetchValue();
    }
    PrefetchOwner();
}

void TGameObjectParamTick::PrefetchOwner() const
{
    if (Param_) Param_->PrefetchNode();
}

void TGameObjectParamTick::PrefetchHandlerData() const
{
    if (Param_) Param_->PrefetchTickChildren();
}

void TonLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEvent::Create(name, parent);
    BindManager("linked");
}

void TonLink::CreateEmpty()
{
    TGameEvent::CreateEmpty();
    BindManager("linked");
}

void TonLink::Event()
{
    TGameEvent::Event();
    Deactivate();
}

void TonCreated::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEvent::Create(name, parent);
    BindManager("created");
    Activate();
}

// A pool node waits deleted: its owner's Init activates it.
void TonCreated::CreateEmpty()
{
    TGameEvent::CreateEmpty();
    BindManager("created");
}

void TonCreated::Event()
{
    Deactivate();
    TGameEvent::Event();
}

void TonCreated::CopyStructureTo(TBaseGameObject* target)
{
    TGameEvent::CopyStructureTo(target);
    if (auto* copy = CachedCast<TonCreated>(target); copy && copy != this) copy->Activate();
}

void TonLoad::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEvent::Create(name, parent);
    BindManager("created2");
}

void TonLoad::CreateEmpty()
{
    TGameEvent::CreateEmpty();
    BindManager("created2");
}

void TonLoad::Event()
{
    TGameEvent::Event();
    Deactivate();
}

// --- Collision events ------------------------------------------------------------------

void tOnCollision::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameEvent::Create(name, parent);
    Activatable_ = 1;
}

void tOnCollision::CreateEmpty()
{
    TGameEvent::CreateEmpty();
    Activatable_ = 1;
}

TBaseRenderUnit* tOnCollision::OwnerBody() const
{
    TBaseGameObject* owner = Parent_ ? Parent_->Parent() : nullptr;
    // Find answers none from a freed owner, whose remembered children stay.
    if (!owner || !owner->HasChildList()) return nullptr;
    // A scene object remembers its "hex" (Find's answer): every bullet's
    // launch and end ask.
    if (auto* scene = CachedCast<TBaseGameSceneObject>(owner)) return scene->GetBRU();
    auto* hex = CachedCast<TGameObjectFreeLink>(owner->Find("hex"));
    return hex ? CachedCast<TBaseRenderUnit>(hex->GetValue()) : nullptr;
}

void tOnCollision::Activate()
{
    TGameEvent::Activate();
    if (!Activatable_) return;
    TBaseRenderUnit* body = OwnerBody();
    // Without a body there is no unit to hold the event: registering would
    // write through a missing unit.
    if (!body) {
        ReportError("tOnCollision.Activate error: " + GetDebugPath() + " - the owner has no render body", "mhl");
        return;
    }
    body->SetCollisionEvent(this);
}

void tOnCollision::Deactivate()
{
    if (TBaseRenderUnit* body = OwnerBody()) body->SetCollisionEvent(nullptr);
    TGameEvent::Deactivate();
}

// --- Event lists -----------------------------------------------------------------------

void TGameEventManager::Tick(float)
{
    PackTree();
}

// --- Firing order ----------------------------------------------------------------------

void TTickedOrder::Add(int32_t index)
{
    if (index < 0) return;
    const auto i = static_cast<size_t>(index);
    if (i < Listed_.size() && Listed_[i]) return;
    // The report is fatal; should it return, the table takes nothing more.
    if (InUse_ > kLimit) {
        ReportError("Spellcaster level is too low!", "mhl");
        return;
    }
    if (i >= Listed_.size()) Listed_.resize(i + 1, 0);
    Listed_[i] = 1;
    Entries_.push_back(index);
    ++InUse_;
    ++Additions_;
    if (InUse_ > kLimit) ReportError("Spellcaster level is too low!", "mhl");
}

void TTickedOrder::Drop(int32_t pos)
{
    int32_t& entry = Entries_[static_cast<size_t>(pos)];
    if (entry < 0) return;
    Listed_[static_cast<size_t>(entry)] = 0;
    entry = -1;
    --InUse_;
}

void TTickedOrder::Compact()
{
    Entries_.erase(std::remove(Entries_.begin(), Entries_.end(), -1), Entries_.end());
}

// --- Manager lists --------------------------------------------------------------------

int32_t tTickedObjects::Add(TBaseGameObject* child)
{
    const bool held = HeldGen_ == ChildGen_;
    const int32_t index = AddFrom(child, HintGen_ == ChildGen_ ? FreeFrom_ : 0);
    FreeFrom_ = static_cast<size_t>(index) + 1;
    HintGen_ = ChildGen_;
    if (held) HeldGen_ = ChildGen_;
    Order_.Add(index);
    if (index >= 0) {
        if (Cast_.size() <= static_cast<size_t>(index)) {
            Cast_.resize(static_cast<size_t>(index) + 1);
            Held_.resize(Cast_.size());
        }
        Held_[static_cast<size_t>(index)] = {};
        TCastSlot& slot = Cast_[static_cast<size_t>(index)];
        slot = {};
        slot.Node = child;
        slot.Handle = child ? child->Handle() : 0;
        slot.Event = CachedCast<TGameEvent>(child);
        slot.ParamTick = child && typeid(*child) == typeid(TGameObjectParamTick);
    }
    return index;
}

void tTickedObjects::ClearSlot(size_t index)
{
    const bool kept = HintGen_ == ChildGen_;
    const bool held = HeldGen_ == ChildGen_;
    // Each node a held copy rests on is the event's own or its parameter:
    // only this slot's copy rests on the event's.
    if (index < Children_->size())
        if (const TGameEvent* ev = EventAt(index)) ev->UnmarkHeldNodes();
    TBaseGameObjectList::ClearSlot(index);
    if (index < Held_.size()) Held_[index].Epoch = 0;
    if (held) HeldGen_ = ChildGen_;
    if (!kept) return;
    FreeFrom_ = std::min(FreeFrom_, index);
    HintGen_ = ChildGen_;
}

TGameEvent* tTickedObjects::EventAt(size_t index) const
{
    TBaseGameObject* node = (*Children_)[index];
    if (!node) return nullptr;
    if (index < Cast_.size() && Cast_[index].Node == node && Cast_[index].Handle == node->Handle())
        return Cast_[index].Event;
    return CachedCast<TGameEvent>(node);
}

bool tTickedObjects::PrefetchQuickAt(int32_t pos) const
{
    if (pos > Order_.Last()) return false;
    const int32_t index = Order_.At(pos);
    if (index < 0 || static_cast<size_t>(index) >= Cast_.size()) return false;
    const auto i = static_cast<size_t>(index);
    // Held: its nodes are live. A held firing reads neither its links nor
    // its owner, which the later steps would read to hint at.
    if (HeldGen_ == ChildGen_ && Held_[i].Epoch == TickCopyEpoch()) {
        if (Held_[i].Tick.Param) {
            TGameObjectParamTick::PrefetchHeld(Held_[i].Tick);
            return true;
        }
        Held_[i].Other.Event->PrefetchHeld();
        return true;
    }
    if (!Cast_[i].HasQuick) return false;
    TGameObjectParamTick::PrefetchQuick(Cast_[i].Check);
    return true;
}

inline bool tTickedObjects::FiredQuick(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= Cast_.size()) return false;
    const auto i = static_cast<size_t>(index);
    // Add and ClearSlot let their slot's copy go; any other slot write moves
    // the list's generation past HeldGen_ and every copy goes: a held copy's
    // slot still holds its node.
    if (HeldGen_ != ChildGen_) {
        TickCopyChanged();
        HeldGen_ = ChildGen_;
    }
    THeldTick& held = Held_[i];
    if (held.Epoch == TickCopyEpoch()) {
        if (held.Tick.Param)
            TGameObjectParamTick::FireHeld(held.Tick, this, static_cast<double>(Dt_));
        else
            held.Other.Event->FireAsHeld(held.Other.Obj, this, held.Epoch);
        return true;
    }
    return FiredChecked(i);
}

bool tTickedObjects::FiredChecked(size_t i)
{
    const TCastSlot& slot = Cast_[i];
    if (!slot.HasQuick || i >= Children_->size()) return false;
    const TBaseGameObject* node = (*Children_)[i];
    if (!node || slot.Node != node || slot.Handle != node->Handle()) return false;
    // Checked now; the firing may move the epoch on (or grow the tables).
    const uint64_t epoch = TickCopyEpoch();
    if (!static_cast<TGameObjectParamTick*>(slot.Event)->FireQuick(Held_[i].Tick, slot.Check, this)) return false;
    if (i < Held_.size()) Held_[i].Epoch = epoch;
    return true;
}

void tTickedObjects::KeepQuick(int32_t index)
{
    // The firing may have written any slot, grown the tables or freed the
    // event: only a slot that still holds the node it was cast from.
    if (index < 0 || static_cast<size_t>(index) >= Cast_.size() || static_cast<size_t>(index) >= Children_->size())
        return;
    const auto i = static_cast<size_t>(index);
    TCastSlot& slot = Cast_[i];
    const TBaseGameObject* node = (*Children_)[i];
    if (!slot.Event || !node || slot.Node != node || slot.Handle != node->Handle()) return;
    THeldTick& held = Held_[i];
    if (!slot.ParamTick) {
        // Held only while the epoch stands: there is no checked form. An
        // event with code, made again every tick, leaves its slot unwritten.
        TEngineObject* obj = nullptr;
        if (slot.Event->MakeHeldFiring(obj, this)) {
            held = {};
            held.Other = {nullptr, slot.Event, obj};
            held.Epoch = TickCopyEpoch();
        } else if (held.Epoch) {
            held.Epoch = 0;
        }
        return;
    }
    slot.HasQuick = static_cast<const TGameObjectParamTick*>(slot.Event)->MakeQuickFiring(held.Tick, slot.Check, this);
    held.Epoch = slot.HasQuick ? TickCopyEpoch() : 0;
}

void tTickedObjects::Tick(float dt)
{
    Dt_ = dt;
    Order_.Compact();
    if (!Children_) return;
    // Last() is read again each step: events activated during the pass are
    // appended and fire in it. An entry whose event has left is dropped; the
    // entries are compacted once, at the next pass, which keeps the order the
    // same as compacting at once.
    // Each event's nodes lie apart on the heap, and a pass that met them one
    // at a time waited on memory for most of its length: the events ahead
    // are asked for in three steps, each reading what the last brought in.
    auto ahead = [&](int32_t pos) -> const TBaseGameObject* {
        if (pos > Order_.Last()) return nullptr;
        const int32_t index = Order_.At(pos);
        return index >= 0 && static_cast<size_t>(index) < Children_->size() ? (*Children_)[static_cast<size_t>(index)]
                                                                            : nullptr;
    };
    // The event of a position is looked up once, two stages before it fires,
    // and taken again while its entry names the same slot and no slot of the
    // list has been written since (each write moves the generation on).
    struct TResolved {
        int32_t Index = -1;
        uint32_t Gen = 0;  // never a generation
        TGameEvent* Event = nullptr;
    };
    std::array<TResolved, 16> resolved{};
    auto eventAt = [&](int32_t pos) -> TGameEvent* {
        if (pos > Order_.Last()) return nullptr;
        const int32_t index = Order_.At(pos);
        TResolved& r = resolved[static_cast<size_t>(pos) % resolved.size()];
        if (r.Index == index && r.Gen == ChildGen_) return r.Event;
        TGameEvent* ev = index >= 0 && static_cast<size_t>(index) < Children_->size()
                             ? EventAt(static_cast<size_t>(index))
                             : nullptr;
        r = {index, ChildGen_, ev};
        return ev;
    };
    constexpr int32_t kStep = 4;
    static_assert(2 * kStep < 16);
    // By position: the first step met a copy of a rate parameter's firing,
    // whose lines it asked for at once; the later steps leave it alone.
    std::array<bool, 16> quick{};
    for (int32_t pos = 0; pos <= Order_.Last(); ++pos) {
        const int32_t far = pos + 3 * kStep;
        const bool copied = PrefetchQuickAt(far);
        quick[static_cast<size_t>(far) % quick.size()] = copied;
        if (!copied)
            if (const TBaseGameObject* node = ahead(far)) TGameEvent::PrefetchNode(node);
        if (!quick[static_cast<size_t>(pos + 2 * kStep) % quick.size()])
            if (const TGameEvent* next = eventAt(pos + 2 * kStep)) next->PrefetchFixedChildren();
        if (!quick[static_cast<size_t>(pos + kStep) % quick.size()])
            if (const TGameEvent* next = eventAt(pos + kStep)) next->PrefetchHandlerData();
        const int32_t index = Order_.At(pos);
        if (FiredQuick(index)) continue;
        TGameEvent* ev = eventAt(pos);
        if (!ev) {
            Order_.Drop(pos);
            continue;
        }
        ev->SetEventData(this);
        ev->Event();
        KeepQuick(index);
    }
}

void tTickedObjects::Delete()
{
    RefuseEngineListDelete(*this);
}

void TGameLinkersManager::Tick(float)
{
    if (!Children_) return;
    for (size_t i = 0; i < Children_->size(); ++i)
        if (auto* ev = CachedCast<TGameEvent>((*Children_)[i])) ev->Event();
}

void TGameLinkersManager::Delete()
{
    RefuseEngineListDelete(*this);
}

void TPackedObjects::Tick(float)
{
    if (!Children_) return;
    for (size_t i = 0; i < Children_->size(); ++i) {
        TBaseGameObject* node = (*Children_)[i];
        // Packing this list itself would move the entries under the walk.
        if (node && node != this) node->PackChildren();
    }
    Children_->clear();
    ChildListChanged();
}

void TPackedObjects::Delete()
{
    RefuseEngineListDelete(*this);
}
