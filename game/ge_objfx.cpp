/*
 * Game objects get their visual effects here through small trees of named child nodes, driven by
 * events and timers. Starting a link makes an effect node and copies the template, name, helper
 * and object into its children; the node's created event then finds a carrier body and asks the
 * spawner for the effect's body. Stopping deletes the node that the link remembers. Destruction
 * effects put a timer between creation and spawning, and a wreck adds one timer for its lifetime
 * and another for the effects it dies with. The look-ups go by child name, so a node must have its
 * children, and their values, before its events run.
 */
#include "game/ge_objfx.h"

#include <optional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/LuaMachine.h"
#include "core/misc.h"
#include "fx/FX_Library.h"
#include "game/ge_effects.h"
#include "game/ge_env.h"
#include "game/ge_events.h"
#include "game/ge_mesh.h"
#include "game/ge_param.h"
#include "game/ge_script.h"
#include "physics/PE_BaseAIUnit.h"
#include "render/RE_BaseRenderUnit.h"

YORV_REGISTER_GAME_CLASS(TGameObjectFxLink)
YORV_REGISTER_GAME_CLASS(TGameObjectDamageFxLink)
YORV_REGISTER_GAME_CLASS(TGameObjectFx)
YORV_REGISTER_GAME_CLASS(TDestroyFxLink)
YORV_REGISTER_GAME_CLASS(TDestroyFxAbandonedLink)
YORV_REGISTER_GAME_CLASS(TGameObjectFxLinkList)

namespace {

// A null node gives null, so a look-up can start from a node that may itself be missing, as
// OnEndTime does with the events list. Callers test the result before they use it.
template <class T>
T* ChildOf(const TBaseGameObject* node, const char* name)
{
    return node ? CachedCast<T>(const_cast<TBaseGameObject*>(node)->Find(name)) : nullptr;
}

// A missing child reads as an empty text, so the caller cannot tell it from a child that holds
// one.
std::string TextOf(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectStringParam>(node, name);
    return p ? p->GetValue() : std::string();
}

// A missing child reads as 0; for the timers below that means a length of 0 seconds.
float FloatOf(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectSubParam>(node, name);
    return p ? p->GetValue() : 0.0f;
}

TEngineObject* FreeTarget(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectFreeLink>(node, name);
    return p ? p->GetValue() : nullptr;
}

// Asks for the common base of the named links, so it serves both "objId" (objects) and "mesh"
// (meshes).
TEngineObject* LinkTarget(const TBaseGameObject* node, const char* name)
{
    auto* p = ChildOf<TGameObjectLinkParam>(node, name);
    return p ? p->GetValue() : nullptr;
}

// The handle text of fx[<name>].hex; empty when the table has no such entry.
std::string TemplateHandleText(const std::string& name)
{
    return LuaEvalStr(FxEntryExpr(name) + ".hex");
}

bool PoorFxSet()
{
    return PoorFx() != 0;
}

}  // namespace

// Handed out by reference: assigning through it changes the spawner for every later CreateBru. The
// local static is set at the first call, so it does not depend on the order in which globals are
// built.
TGameFxSpawner& GameFxSpawner()
{
    static TGameFxSpawner spawner = &FXSpawn;
    return spawner;
}

// --- Effect links --------------------------------------------------------------------------

void TGameObjectFxLink::MakeChildren()
{
    NewGameNode<TGameObjectStringParam>("fx", this);
    NewGameNode<TGameObjectLink>("objId", this);
    NewGameNode<TGameObjectStringParam>("helperId", this);
    // Two targets that are easy to mix up: "fxLink" is the effect object now shown, "fxPointer"
    // further down is the template it is spawned from.
    NewGameNode<TGameObjectFreeLink>("fxLink", this);
    auto* ev = NewGameNode<TonCreated>("onCreated", this);
    ev->SetHandler([this](TEngineObject*, TEngineObject*) { onCreatedFunc(); });
    // An empty pool node waits inactive.
    if (IsDeleted()) ev->Deactivate();
    NewGameNode<TGameObjectFreeLink>("fxPointer", this);
}

// A node comes to life by name here or as an empty pool node in CreateEmpty. Both must build the
// same children, because the rest of the class finds them by name.
void TGameObjectFxLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameObjectList::Create(name, parent);
    MakeChildren();
}

void TGameObjectFxLink::CreateEmpty()
{
    TBaseGameObjectList::CreateEmpty();
    MakeChildren();
}

void TGameObjectFxLink::Delete()
{
    // A repeated or nested call does nothing. The effect is stopped before the base delete because
    // stopFx needs the "fxLink" child to find it.
    if (Deleted_ || Deleting_) return;
    stopFx();
    TBaseGameObjectList::Delete();
}

// The handle travels as text: stringUpdate of "fxPointer" turns the number into a pointer to a
// live object. A link started before this has run hands over a null template, and the effect
// object then looks it up by name in CreateBru.
void TGameObjectFxLink::onCreatedFunc()
{
    const std::string name = TextOf(this, "fx");
    const std::string context = "TGameObjectFxLink.onCreatedFunc error: (" + GetDebugPath() +
                                ") визуального эффекта \"" + name + "\" не существует";
    const int32_t handle = ads2i(TemplateHandleText(name), context);
    if (auto* pointer = ChildOf<TGameObjectFreeLink>(this, "fxPointer")) pointer->stringUpdate(IntToStr32(handle));
}

TGameObjectFreeLink* TGameObjectFxLink::FxLinkChild() const
{
    return ChildOf<TGameObjectFreeLink>(this, "fxLink");
}

// A free link drops its target when told that it was deleted or freed, so an effect that ended by
// itself reads as not shown and can be started again.
bool TGameObjectFxLink::Shown() const
{
    TGameObjectFreeLink* link = FxLinkChild();
    return link && link->GetValue();
}

void TGameObjectFxLink::SetObject(TEngineObject* obj)
{
    if (auto* objId = ChildOf<TGameObjectLinkParam>(this, "objId")) objId->SetValue(obj);
}

// Hands over what CreateBru will read, so it must run before the new object's "onCreated". The
// names cross over: the link's "fxPointer" becomes the effect object's "fxLink".
void TGameObjectFxLink::FillFx(TGameObjectFx* fx) const
{
    if (auto* link = ChildOf<TGameObjectFreeLink>(fx, "fxLink")) link->SetValue(FreeTarget(this, "fxPointer"));
    if (auto* id = ChildOf<TGameObjectStringParam>(fx, "fxId")) id->SetValue(TextOf(this, "fx"));
    if (auto* helper = ChildOf<TGameObjectStringParam>(fx, "helperId")) helper->SetValue(TextOf(this, "helperId"));
    if (auto* obj = ChildOf<TGameObjectLinkParam>(fx, "objId")) obj->SetValue(LinkTarget(this, "objId"));
}

void TGameObjectFxLink::startFx()
{
    // "fxLink" remembers one object. Without this stop the effect already running would go on with
    // nothing left pointing at it.
    stopFx();
    auto* fx = NewGameNode<TGameObjectFx>("fx_", this);
    fx->AppendHexToName();
    if (TGameObjectFreeLink* link = FxLinkChild()) link->SetValue(fx);
    FillFx(fx);
}

void TGameObjectFxLink::stopFx()
{
    TGameObjectFreeLink* link = FxLinkChild();
    if (!link) return;
    // The delete may already have emptied the link by message; setting null after it then changes
    // nothing. A target that is no game node is only forgotten.
    if (auto* fx = CachedCast<TBaseGameObject>(link->GetValue())) fx->Delete();
    link->SetValue(nullptr);
}

void TGameObjectDamageFxLink::AddChildren()
{
    NewGameNode<TGameObjectStringParam>("param", this)->SetValue("armor");
    NewGameNode<TGameObjectSubParam>("procent", this);
}

// AddChildren is a step of its own, not an override: the base builds its children first, then the
// extra ones are appended after them.
void TGameObjectDamageFxLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFxLink::Create(name, parent);
    AddChildren();
}

void TGameObjectDamageFxLink::CreateEmpty()
{
    TGameObjectFxLink::CreateEmpty();
    AddChildren();
}

void TGameObjectFxLinkList::SwitchAll(bool on, const char* operation)
{
    // Noted before the "poorfx" test, so Shown() tells what was asked for even when no effect was
    // switched.
    Shown_ = on;
    if (PoorFxSet()) return;
    int32_t it;
    FirstChild(it);
    TBaseGameObject* child;
    while (NextChild(it, child)) {
        // Guards the static_cast below. The entries before the offending one have been switched by
        // then, those after it are left as they were.
        if (!SameGameClass(child->GameClass(), TGameObjectFxLink::StaticClass())) {
            ReportError(std::string("TGameObjectFxLinkList.") + operation + " error: в таблице \"" + Name() +
                            "\" корабля " + GetDebugPath() + " найден обьект типа " + child->ClassName() +
                            " , это ОШИБКА .Этот класс не может обрабатываться как ФХ!!! ",
                        "mhl");
            return;
        }
        auto* link = static_cast<TGameObjectFxLink*>(child);
        // Set before the start, because startFx copies the link's object into the new effect
        // object. Starting adds a node under the link, not to this list, so the walk is not
        // disturbed.
        link->SetObject(Parent());
        // An effect already shown is left running: asking twice does not restart it.
        if (on && !link->Shown()) link->startFx();
        if (!on && link->Shown()) link->stopFx();
    }
}

void TGameObjectFxLinkList::enableAllFx()
{
    SwitchAll(true, "enableAllFx");
}

void TGameObjectFxLinkList::DisableAllFx()
{
    SwitchAll(false, "DisableAllFx");
}

void TDestroyFxLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFxLink::Create(name, parent);
    NewGameNode<TGameObjectSubParam>("time", this);
}

void TDestroyFxLink::CreateEmpty()
{
    TGameObjectFxLink::CreateEmpty();
    NewGameNode<TGameObjectSubParam>("time", this);
}

void TDestroyFxLink::startFx()
{
    stopFx();
    // The object goes into the root list "obj", not under the link as in the base version.
    auto* fx = NewGameNode<TGameObjectDestroyFx>("fx_", GetRootList("obj"));
    fx->AppendHexToName();
    FillFx(fx);
    // Must be set before the object's "onCreated", which reads it to start the delay timer.
    if (auto* time = ChildOf<TGameObjectSubParam>(fx, "time")) time->SetValue(FloatOf(this, "time"));
    if (TGameObjectFreeLink* link = FxLinkChild()) link->SetValue(fx);
}

void TDestroyFxAbandonedLink::AddChildren()
{
    NewGameNode<TGameObjectSubParam>("time", this);
    NewGameNode<TGameObjectSubParam>("lifetime", this);
    NewGameNode<TGameMeshLink>("mesh", this);
}

void TDestroyFxAbandonedLink::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFxLink::Create(name, parent);
    AddChildren();
}

void TDestroyFxAbandonedLink::CreateEmpty()
{
    TGameObjectFxLink::CreateEmpty();
    AddChildren();
}

void TDestroyFxAbandonedLink::startFx()
{
    ReportError("TDestroyFxAbandonedLink.startFx error: not use", "mhl");
}

// --- Effect objects ------------------------------------------------------------------------

void TGameObjectFx::MakeChildren()
{
    NewGameNode<TGameObjectStringParam>("fxId", this);
    // Here "fxLink" is the template, not the shown effect as in the link class; "hexId" is the
    // body that carries the effect.
    NewGameNode<TGameObjectFreeLink>("fxLink", this);
    NewGameNode<TGameObjectStringParam>("helperId", this);
    NewGameNode<TGameObjectLink>("objId", this);
    NewGameNode<TGameObjectFreeLink>("hexId", this);
}

void TGameObjectFx::Create(const std::string& name, TBaseGameObject* parent)
{
    TBaseGameSceneObject::Create(name, parent);
    MakeChildren();
}

void TGameObjectFx::CreateEmpty()
{
    TBaseGameSceneObject::CreateEmpty();
    MakeChildren();
}

void TGameObjectFx::Message(TEngineObject* sender, int32_t msg, int32_t param)
{
    if (msg == EM_SENDER_IS_NO_LONGER_EXISTS && sender && BodyHandle_ && sender->Handle() == BodyHandle_) {
        // Cleared first, so that a further message about the same body, perhaps set off by the
        // event below, is not taken for another ending.
        BodyHandle_ = 0;
        // The body is going: the delete must not release it once more.
        if (TGameObjectFreeLink* hex = LinkChild("hex")) hex->SetValue(nullptr);
        // At shut-down the tree may go before the bodies: the pool frees the
        // object then, and a delete would be refused.
        if (DeletedObjects && !Deleted_)
            if (TGameEvent* destroyed = OnDestroyed()) destroyed->Event();
    }
    TBaseGameSceneObject::Message(sender, msg, param);
}

// Keeps the handle beside the body the base class holds, for Message to compare with. Code that
// gives the object a body must come through here, or the end of the effect goes unnoticed. 0 means
// no body.
void TGameObjectFx::SetBRUHex(TBaseRenderUnit* unit)
{
    TBaseGameSceneObject::SetBRUHex(unit);
    BodyHandle_ = unit ? unit->Handle() : 0;
}

void TGameObjectFx::Delete()
{
    if (Deleted_ || Deleting_) return;
    // A pooled object comes back with these same children. A template left in "fxLink", for
    // example, would make the next CreateBru skip its look-up and spawn the former effect.
    if (auto* id = ChildOf<TGameObjectStringParam>(this, "fxId")) id->SetValue("");
    if (auto* helper = ChildOf<TGameObjectStringParam>(this, "helperId")) helper->SetValue("");
    if (auto* obj = ChildOf<TGameObjectLinkParam>(this, "objId")) obj->SetValue(nullptr);
    for (const char* name : {"fxLink", "hexId"})
        if (TGameObjectFreeLink* link = LinkChild(name)) link->SetValue(nullptr);
    // From here on Message no longer knows the body, so its release during the base delete does
    // not fire "onDestroyed".
    BodyHandle_ = 0;
    TBaseGameSceneObject::Delete();
}

void TGameObjectFx::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    CreateBru();
}

void TGameObjectFx::onDestroyedFunc(TEngineObject*, TEngineObject*)
{
    Delete();
}

TBaseRenderUnit* TGameObjectFx::CarrierBody()
{
    TGameObjectFreeLink* hexId = LinkChild("hexId");
    if (!hexId) return nullptr;
    // A deleted object has let its body go (or is about to).
    auto* obj = CachedCast<TBaseGameSceneObject>(LinkTarget(this, "objId"));
    // A live object decides, even when it has no body at the moment and so puts null here. Without
    // a live object the body stored earlier stays in use, until the free link is told that it has
    // gone.
    if (obj && !obj->IsDeleted()) hexId->SetValue(obj->GetBRU());
    return CachedCast<TBaseRenderUnit>(hexId->GetValue());
}

void TGameObjectFx::CreateBru()
{
    if (Deleted_) return;
    TGameObjectFreeLink* fxLink = LinkChild("fxLink");
    if (!fxLink) return;
    // The look-up by name is only for an object whose link had no template to hand over.
    if (!fxLink->GetValue()) {
        const std::string name = TextOf(this, "fxId");
        const std::string t = TemplateHandleText(name);
        if (t.empty()) {
            ReportError("TGameObjectFx.CreateBru error:" + GetDebugPath() + " визуального эффекта \"" + name +
                            "\"] не существует",
                        "mhl");
            return;
        }
        fxLink->stringUpdate(IntToStr32(ads2i(t, "TGameObjectFx.CreateBru error:" + GetDebugPath())));
    }
    TBaseRenderUnit* carrier = CarrierBody();
    TEngineObject* templ = fxLink->GetValue();
    // Without a carrier or a template the object quietly stays without a body;
    // TGameObjectDestroyFx tests for that afterwards.
    if (!carrier || !templ) return;
    // The spawner takes its arguments as text and by position: an empty first entry, the
    // template's handle, the carrier's handle, the helper's name.
    TBaseRenderUnit* body = GameFxSpawner()(
        {"", std::to_string(templ->Handle()), std::to_string(carrier->Handle()), TextOf(this, "helperId")});
    // Tested again after the call, so that a body is not hung on an object deleted while the
    // spawner ran.
    if (body && !Deleted_) SetBRUHex(body);
}

// --- Destruction effects -------------------------------------------------------------------

void TGameObjectDestroyFx::AddChildren()
{
    NewGameNode<TGameObjectSubParam>("time", this);
    // Placed in the events list, not among the object's own children: OnEndTime looks for it
    // there.
    auto* ev = NewGameNode<TGameEvent>("onEndTime", EventsList());
    ev->SetHandler([this](TEngineObject* o, TEngineObject* d) { onEndTimeFunc(o, d); });
}

void TGameObjectDestroyFx::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFx::Create(name, parent);
    AddChildren();
    if (TGameEvent* end = OnEndTime()) end->SetEventObj(this);
}

void TGameObjectDestroyFx::CreateEmpty()
{
    TGameObjectFx::CreateEmpty();
    AddChildren();
}

void TGameObjectDestroyFx::Init(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectFx::Init(name, parent);
    // CreateEmpty does not set the event's object, so a pool node gets it here, when it is taken
    // into use.
    if (TGameEvent* end = OnEndTime()) end->SetEventObj(this);
}

void TGameObjectDestroyFx::Delete()
{
    // Keeps "time" of a deleted object untouched. The flags are not set here, since the base
    // delete tests them again and must find them clear to do its work.
    if (Deleted_ || Deleting_) return;
    if (auto* time = ChildOf<TGameObjectSubParam>(this, "time")) time->SetValue(0);
    TGameObjectFx::Delete();
}

TGameEvent* TGameObjectDestroyFx::OnEndTime() const
{
    return ChildOf<TGameEvent>(EventsList(), "onEndTime");
}

void TGameObjectDestroyFx::StartTimer(const std::string& name, TGameEvent* ev, float seconds, bool withHandle)
{
    // Without an effects list no timer is made, so ev does not fire from here.
    TGameObjectEffectList* effects = Effects();
    if (!effects) return;
    // In "effects": a pooled object clears that list when it is deleted, a
    // timer among its own children would outlive it in the pool.
    auto* timer = NewGameNode<TGameTimeEffect>(name, effects);
    if (withHandle) timer->AppendHexToName();
    if (TGameObjectFreeLink* link = timer->FuncLink()) link->SetValue(ev);
    if (TGameObjectSubParam* max = timer->TimeMax()) max->SetValue(seconds);
}

// Takes the place of the base handler, which would spawn at once. With "time" 1.5 the timer ends
// after 1.5 seconds and onEndTimeFunc does the spawning.
void TGameObjectDestroyFx::onCreatedFunc(TEngineObject*, TEngineObject*)
{
    StartTimer("effect", OnEndTime(), FloatOf(this, "time"));
}

void TGameObjectDestroyFx::onEndTimeFunc(TEngineObject*, TEngineObject*)
{
    if (Deleted_) return;
    CreateBru();
    // Nothing to show it on (its object went first, both waiting as long):
    // left alone, the object would stay in "obj" for good and its pool slot
    // with it.
    if (!Deleted_ && !GetBRU()) Delete();
}

void TAbandonedDestroyFx::AddChildren()
{
    NewGameNode<TGameObjectIntParam>("isDeleted", this);
    NewGameNode<TGameMeshLink>("mesh", this);
    NewGameNode<TGameObjectSubParam>("lifetime", this);
    // A direct child, unlike "onEndTime": onDestroyedFunc looks for it under the object itself.
    auto* ev = NewGameNode<TGameEvent>("onDeleted", this);
    ev->SetHandler([this](TEngineObject* o, TEngineObject* d) { onDeletedFunc(o, d); });
}

void TAbandonedDestroyFx::Create(const std::string& name, TBaseGameObject* parent)
{
    TGameObjectDestroyFx::Create(name, parent);
    AddChildren();
}

void TAbandonedDestroyFx::CreateEmpty()
{
    TGameObjectDestroyFx::CreateEmpty();
    AddChildren();
}

bool TAbandonedDestroyFx::QueryInterface(const TGUID& iid, void** out)
{
    // The class has two bases, so the interface pointer can differ from this; the cast makes the
    // adjustment that a plain void pointer would lose.
    if (iid == IID_IGameMeshedObject) {
        *out = static_cast<IGameMeshedObject*>(this);
        return true;
    }
    return TGameObjectDestroyFx::QueryInterface(iid, out);
}

TEngineObject* TAbandonedDestroyFx::GetGameMesh()
{
    return LinkTarget(this, "mesh");
}

void TAbandonedDestroyFx::CreateBru()
{
    if (Deleted_) return;
    auto* destroyed = CachedCast<TBaseGameSceneObject>(LinkTarget(this, "objId"));
    TBaseRenderUnit* at = destroyed && !destroyed->IsDeleted() ? destroyed->GetBRU() : nullptr;
    // The wreck is placed at the destroyed body: once that body is gone there
    // is no place to read, and its matrix would be read from freed memory.
    if (!at) {
        ReportError("TAbandonedDestroyFx.CreateBru: " + GetDebugPath() + " the destroyed object has no body, no wreck",
                    "l");
        Delete();
        return;
    }
    // Must come before GetPh: this is the step that gives the wreck its body and its flight unit.
    if (!Env.AddObjectAdv(this)) return;
    BaseAIUnitClass* flight = GetPh();
    if (!flight) return;
    // The order matters: the unit is placed, ticked once, and only then does the body copy its
    // state, so that it shows where the unit now is.
    flight->SetMatrix(at->GetWorldMatrix());
    flight->Tick(30);
    if (TBaseRenderUnit* body = GetBRU()) body->SyncFromBPU();
}

void TAbandonedDestroyFx::onEndTimeFunc(TEngineObject*, TEngineObject*)
{
    if (Deleted_) return;
    // Aimed at "onDestroyed", the event that losing the body also fires, so both ways of ending
    // run through onDestroyedFunc.
    StartTimer("dffect", OnDestroyed(), FloatOf(this, "lifetime"));
    CreateBru();
    // CreateBru deletes the wreck when the destroyed object has no body; the drift command must
    // not go out under a deleted object's name.
    if (Deleted_) return;
    GameLuaRun("engine_PhCommand(...)", {Name(), std::string("startFluctuation"), std::string()});
}

void TAbandonedDestroyFx::onDestroyedFunc(TEngineObject*, TEngineObject*)
{
    auto* isDeleted = ChildOf<TGameObjectIntParam>(this, "isDeleted");
    // "isDeleted" lets the ending run once. The lifetime timer and the loss of the body can both
    // fire this event; a second pass would play the effects again and start another timer.
    if (Deleted_ || !isDeleted || isDeleted->GetValue() != 0) return;
    isDeleted->SetValue(1);
    auto* mesh = CachedCast<TGameMesh>(GetGameMesh());
    // The wreck stays until its effects are over: if spawnDestroyFx returns 2.5, "onDeleted" fires
    // after 2.5 seconds and deletes it. Without a mesh the wait is 0.
    const float x = mesh ? mesh->spawnDestroyFx(this) : 0.0f;
    StartTimer("deffect", ChildOf<TGameEvent>(this, "onDeleted"), x, false);
}

void TAbandonedDestroyFx::onDeletedFunc(TEngineObject*, TEngineObject*)
{
    Delete();
}
