#include "game/ge_events.h"

#include "core/Errors.h"
#include "game/ge_param.h"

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

TGameObjectFreeLink* TGameEvent::EventObjLink() const
{
    return dynamic_cast<TGameObjectFreeLink*>(const_cast<TGameEvent*>(this)->Find("eventObj"));
}

TGameObjectFreeLink* TGameEvent::EventDataLink() const
{
    return dynamic_cast<TGameObjectFreeLink*>(const_cast<TGameEvent*>(this)->Find("eventData"));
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
    if (TGameObjectFreeLink* link = EventDataLink()) link->SetValue(obj);
}

bool TGameEvent::IsActive() const
{
    auto* active = dynamic_cast<TGameObjectIntParam*>(const_cast<TGameEvent*>(this)->Find("active"));
    return active && active->GetValue() == 1;
}

void TGameEvent::SetActive(int32_t value)
{
    if (auto* active = dynamic_cast<TGameObjectIntParam*>(Find("active"))) active->SetValue(value);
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
    if (auto* ev = dynamic_cast<TGameEvent*>(target); ev && ev != this) ev->Deactivate();
    const bool wasActive = IsActive();
    SetActive(0);
    TBaseGameObjectList::CopyStructureTo(target);
    if (wasActive) SetActive(1);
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
    TGameChildList* list = Manager_->Children();
    const auto index = static_cast<size_t>(ManagedIndex_);
    if (!list || index >= list->size() || (*list)[index] != this) {
        ReportError("TGameEvent.Deactivate error:eventManager.objects[managedIndex]<>self", "mhl");
        return;
    }
    (*list)[index] = nullptr;
    ManagedIndex_ = -1;
}

void TGameEvent::CallHandler()
{
    try {
        Handler_(GetEventObj(), GetEventData());
    } catch (const EShutdownRequested&) {
        throw;
    } catch (...) {
        WriteErrLog("TGameEvent.Event: AV: " + Name_);
        if (Parent_ && Parent_->Parent()) Parent_->Parent()->SaveToFile(LogDir + "/last_AV_object.lua");
        ReportError("Exception in the event object " + GetDebugPath() + " ", "mhl");
    }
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
}

// --- Ticked events -------------------------------------------------------------------

void TonTick::BindManager(const char* rootList)
{
    Activatable_ = 1;
    Manager_ = dynamic_cast<TBaseGameObjectList*>(GetRootList(rootList));
}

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
    if (!Handler_) {
        ReportError(" TGameEvent.Event error:" + GetDebugPath() + " fvalue not assigned", "mhl");
        return;
    }
    Handler_(GetEventObj(), GetEventData());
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

// --- Manager lists --------------------------------------------------------------------

void tTickedObjects::Tick(float dt)
{
    Dt_ = dt;
    if (!Children_) return;
    // The size is read again each step: events activated during the pass
    // fire in it too.
    for (size_t i = 0; i < Children_->size(); ++i) {
        auto* ev = dynamic_cast<TGameEvent*>((*Children_)[i]);
        if (!ev) continue;
        ev->SetEventData(this);
        ev->Event();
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
        if (auto* ev = dynamic_cast<TGameEvent*>((*Children_)[i])) ev->Event();
}

void TGameLinkersManager::Delete()
{
    RefuseEngineListDelete(*this);
}
