#pragma once
// Events and the manager lists that fire them.
//
// - TGameEvent: binds a native handler of its owner to one occurrence; holds
//   the children eventObj, eventData, event (the Lua code) and active;
//   firing runs the handler, then the code between the script calls setHook
//   (debug path, code) and emptyHook, with tmp[1] / tmp[2] the handles of
//   eventObj / eventData;
// - activation registers an event in its manager list ("ticked", "created",
//   "created2", "linked"); a collision event registers with its owner's body;
// - tTickedObjects fires its events each tick, in the order they first
//   entered its order table, with itself as eventData (the handlers read the
//   elapsed time from it); TGameLinkersManager fires the deferred links;
//   TPackedObjects packs the child lists put into it.
#include <array>
#include <functional>
#include <vector>

#include "game/ge_BGU.h"
#include "game/ge_param.h"
#include "render/RE_GameEvent.h"

class TBaseRenderUnit;
class TGameObjectFreeLink;
class TGameObjectIntNonSavedParam;
class TGameObjectIntParam;
class TGameObjectParam;
class TGameObjectStringParam;

// The native handler: a method of the owner, called with (eventObj, eventData).
using TGameEventHandler = std::function<void(TEngineObject* eventObj, TEngineObject* eventData)>;

class TGameEvent : public TBaseGameObjectList, public IGameCollisionEvent {
    YORV_GAME_CLASS(TGameEvent)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Deactivates first: no manager keeps a deleted event.
    void Delete() override;
    // The copy is inactive.
    void CopyStructureTo(TBaseGameObject* target) override;
    // engine_Execute (path [, eventObj handle [, eventData handle]]): sets
    // the links that are given, then fires. No Lua results.
    int Execute(lua_State* L) override;
    // The Lua code.
    void stringUpdate(const std::string& text) override;
    std::string stringValue() override;

    // The handler, then the code; a deleted event does not fire.
    void Event() override;
    // Registers the event in its manager (once); refused for events that
    // cannot be activated.
    virtual void Activate();
    virtual void Deactivate();

    // Moves the generation on: the ticked pass's copy of a firing was made
    // without a handler and holds while the generation does.
    void SetHandler(TGameEventHandler handler)
    {
        Handler_ = std::move(handler);
        ChildListChanged();
    }
    void SetEventData(TEngineObject* obj) override;
    void SetEventObj(TEngineObject* obj);
    TEngineObject* GetEventObj() const override;
    TEngineObject* GetEventData() const;
    std::string Code() const;
    void SetCode(const std::string& code);
    bool IsActive() const;
    bool Fired() const { return Fired_ != 0; }
    // Hints for a pass that fires many events: the node of what may be an
    // event (it is not read), then, once that is in the cache, the children
    // and owner a firing reads, then what the handler reads through them.
    // Nothing is changed.
    static void PrefetchNode(const TBaseGameObject* node);
    virtual void PrefetchFixedChildren() const;
    virtual void PrefetchOwner() const;
    virtual void PrefetchHandlerData() const {}
    int32_t ManagedIndex() const { return ManagedIndex_; }
    TBaseGameObjectList* Manager() const { return Manager_; }
    // A firing the ticked pass may hold while its copies' epoch stands: an
    // event whose Event() is this class's, with a handler, an "eventData"
    // (a plain link) naming list, a plain "eventObj" and an empty code of the
    // plain string class. Its nodes are marked; obj is what "eventObj"
    // holds. False, nothing marked, otherwise.
    bool MakeHeldFiring(TEngineObject*& obj, const TBaseGameObject* list) const;
    // Event() of such a firing that holds, as of epoch: the handler with
    // obj and list, then the code only if the epoch has moved since (the
    // handler may have set one).
    void FireAsHeld(TEngineObject* obj, TEngineObject* list, uint64_t epoch);
    // Hints for a held firing (the event is live): the lines FireAsHeld
    // reads, its flags and its handler.
    void PrefetchHeld() const
    {
        __builtin_prefetch(FirstLine());
        __builtin_prefetch(&Handler_);
        __builtin_prefetch(reinterpret_cast<const char*>(&Handler_) + sizeof(Handler_) - 1);
    }
    // Leaving its list: no copy rests on the event and its own children
    // any more (a rate parameter may be another event's too), and a shot's
    // or an effect's reuse need not move the epoch.
    void UnmarkHeldNodes() const;

protected:
    ~TGameEvent() override = default;
    void MakeChildren();
    // Activatable, with the root list of that name as manager.
    void BindManager(const char* rootList);
    void SetActive(int32_t value);
    // The native handler inside the fault guard of events.
    void CallHandler();
    void CallHandlerWith(TEngineObject* obj, TEngineObject* data);
    // The Lua part of firing.
    void RunCode();
    TGameObjectFreeLink* EventObjLink() const;
    TGameObjectFreeLink* EventDataLink() const;
    TGameObjectStringParam* CodeParam() const;

    // What a firing reads comes first, next to the base's lines: the
    // ticked pass waits on memory for each event.
    // The fixed children, read on every firing.
    mutable TChildLink<TGameObjectFreeLink> EventObjLink_, EventDataLink_;
    TGameEventHandler Handler_;
    uint8_t Activatable_ = 0;
    int32_t ManagedIndex_ = -1;  // slot in the manager while active
    mutable TChildLink<TGameObjectStringParam> CodeLink_;
    mutable TChildLink<TGameObjectIntParam> ActiveLink_;
    TBaseGameObjectList* Manager_ = nullptr;
};

// Fires every tick while active (manager: the root list "ticked").
class TonTick : public TGameEvent {
    YORV_GAME_CLASS(TonTick)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TonTick() override = default;
};

// The tick of a rate parameter: the handler if one is set, else the
// parameter's tick; no code. The parameter's tick takes only eventData, so
// the owner link is not read.
class TGameObjectParamTick : public TonTick {
    YORV_GAME_CLASS(TGameObjectParamTick)
public:
    void Event() override;
    // The parameter that owns the event and whose tick it runs. Moves the
    // generation on, as SetHandler does.
    void SetParam(TGameObjectParam* param)
    {
        Param_ = param;
        ChildListChanged();
    }
    void PrefetchFixedChildren() const override;
    void PrefetchOwner() const override;
    void PrefetchHandlerData() const override;
    // What a firing reads, as the ticked pass keeps it beside its firing
    // order, where a firing through the nodes read about ten lines. Two
    // parts: the tick, which every firing reads (with the values of "cur"
    // and "speed", nothing else while the ticked copies' epoch stands), and what
    // shows the copy still holds once the epoch has moved (this event's
    // first line, the link's target, the parameter's first line).
    struct TQuickTick {
        TGameObjectParam* Param = nullptr;
        TGameObjectParam::TTickLinks Links;
    };
    struct TQuickCheck {
        TGameObjectFreeLink* Data = nullptr;  // "eventData", of that class itself
        uint32_t Gen = 0;                     // this event's generation they hold for
        uint32_t ParamGen = 0;                // the parameter's, for its links
        // The lines a checked firing reads, taken while the nodes were live:
        // the hints may be given for a copy that no longer holds.
        std::array<const void*, 5> Lines{};
    };
    // From the current look-ups; false with a handler, without a parameter,
    // when a look-up is not remembered or of a subclass, or when the link
    // does not name list.
    bool MakeQuickFiring(TQuickTick& tick, TQuickCheck& check, const tTickedObjects* list) const;
    // SetEventData(list), then Event(), while the copy holds and the link
    // already names list; false, with nothing done, otherwise.
    // A step found still keeps its cell in the copy.
    bool FireQuick(TQuickTick& tick, const TQuickCheck& check, tTickedObjects* list);
    // The same for a copy known to hold (the ticked copies' epoch has not moved
    // since it was checked) of an event that has fired: only the tick is
    // left to do, as nothing clears this class's Fired_.
    static void FireHeld(TQuickTick& tick, TEngineObject* list, double dt)
    {
        tick.Param->TickWith(tick.Links, list, dt);
    }
    // Hints: every line a checked firing reads; the values of a copy known
    // to hold (its nodes are live).
    static void PrefetchQuick(const TQuickCheck& check)
    {
        for (const void* line : check.Lines) __builtin_prefetch(line);
    }
    static void PrefetchHeld(const TQuickTick& tick)
    {
        // A still step reads neither.
        if (tick.Links.Still && TStillSteps::Is(tick.Links.Still)) return;
        tick.Links.Cur->PrefetchStoredValue();
        tick.Links.Speed->PrefetchStoredValue();
    }

protected:
    ~TGameObjectParamTick() override = default;

private:
    TGameObjectParam* Param_ = nullptr;
};

// A deferred link request (manager: the root list "linked"); fires once per
// activation.
class TonLink : public TonTick {
    YORV_GAME_CLASS(TonLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Event() override;

protected:
    ~TonLink() override = default;
};

// Active from its construction (manager: "created"); fires once.
class TonCreated : public TGameEvent {
    YORV_GAME_CLASS(TonCreated)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Deactivates, then fires.
    void Event() override;
    // The copy is active again.
    void CopyStructureTo(TBaseGameObject* target) override;

protected:
    ~TonCreated() override = default;
};

// Fires once per activation (manager: "created2"): the "onLoad" of
// subsystems and locations.
class TonLoad : public TGameEvent {
    YORV_GAME_CLASS(TonLoad)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Fires, then deactivates.
    void Event() override;

protected:
    ~TonLoad() override = default;
};

// The collision event of a body: activation hands it to the owner's render
// unit (the target of the owner's "hex" link), whose collision tests fire it
// with the other party as eventData.
class tOnCollision : public TGameEvent {
    YORV_GAME_CLASS(tOnCollision)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Refused with a report while the owner has no body.
    void Activate() override;
    void Deactivate() override;
    // The status engine polls the player ship's collisions this way.
    void ClearFired() { Fired_ = 0; }
    // The render unit of the owner; nullptr when it has none.
    TBaseRenderUnit* OwnerBody() const;

protected:
    ~tOnCollision() override = default;
};

// "onDestroyed" of item slots: an event fired directly.
class TonDestroyed : public TGameEvent {
    YORV_GAME_CLASS(TonDestroyed)
protected:
    ~TonDestroyed() override = default;
};

// The class of the "events" child lists.
class TGameEventList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameEventList)
public:
    // The events scene objects and effects always have, asked on every
    // creation, delete and collision.
    enum TFixedEvent { OnCreatedEvent, OnDestroyedEvent, OnCollisionEvent, OnEnableEvent, OnDisableEvent,
                       OnTickEvent, FixedEventCount };
    // Find(name) of that event, remembered.
    TBaseGameObject* FixedEvent(TFixedEvent which);

protected:
    ~TGameEventList() override = default;

private:
    TChildLink<TBaseGameObject> Fixed_[FixedEventCount];
};

// A script's list whose tick removes the holes of its whole subtree.
class TGameEventManager : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameEventManager)
public:
    void Tick(float dt) override;

protected:
    ~TGameEventManager() override = default;
};

// The firing order of a manager list: child indices in the order they first
// entered, -1 for an entry dropped in a pass.
class TTickedOrder {
public:
    // Entries in use at most.
    static constexpr int32_t kLimit = 10000;

    // Appends index unless it is listed already; the entry past the limit is
    // fatal ("Spellcaster level is too low!").
    void Add(int32_t index);
    // Removes the dropped entries, keeping the order of the others.
    void Compact();
    // The last used position, -1 when empty.
    int32_t Last() const { return static_cast<int32_t>(Entries_.size()) - 1; }
    int32_t At(int32_t pos) const { return Entries_[static_cast<size_t>(pos)]; }
    // Entry at pos := -1.
    void Drop(int32_t pos);
    // Entries that are not dropped.
    int32_t InUse() const { return InUse_; }
    // Additions over the table's life.
    int32_t Additions() const { return Additions_; }

private:
    std::vector<int32_t> Entries_;
    // By child index: listed among the entries. Spares a scan of the whole
    // table on every activation.
    std::vector<uint8_t> Listed_;
    int32_t InUse_ = 0;
    int32_t Additions_ = 0;
};

// "created", "created2", "ticked": each tick fires the events in it, in
// their order, with the list itself as eventData.
class tTickedObjects : public TBaseGameObjectList {
    YORV_GAME_CLASS(tTickedObjects)
public:
    // The first hole or the end, and the index into the firing order.
    int32_t Add(TBaseGameObject* child) override;
    void ClearSlot(size_t index) override;
    void Tick(float dt) override;
    void Delete() override;
    // The elapsed time of the current tick, ms.
    float Dt() const { return Dt_; }
    const TTickedOrder& Order() const { return Order_; }

protected:
    ~tTickedObjects() override = default;

private:
    // The events of the slots as Add cast them, each beside the node (and
    // its handle: a node made under the list takes a slot without Add, maybe
    // at a freed one's address) it was cast from: the pass casts only a slot
    // that changed since.
    struct TCastSlot {
        TBaseGameObject* Node = nullptr;
        uint32_t Handle = 0;
        bool ParamTick = false;  // Event is a TGameObjectParamTick itself
        bool HasQuick = false;   // Check and the slot's Held tick were made from it
        TGameEvent* Event = nullptr;
        TGameObjectParamTick::TQuickCheck Check;
    };
    // By slot, beside Cast_, apart from it: what a firing through a copy
    // reads while the ticked copies' epoch stands.
    // An other event's held firing (MakeHeldFiring), in the place of a
    // rate parameter's tick: the pass walks these for every event, so they
    // take no more room than the larger kind.
    struct THeldEvent {
        TGameObjectParam* NoParam = nullptr;  // where Tick.Param lies: none
        TGameEvent* Event = nullptr;
        TEngineObject* Obj = nullptr;
    };
    struct THeldTick {
        // The ticked copies' epoch when the copy and the slot's node were
        // last seen to hold; 0: never.
        uint64_t Epoch = 0;
        // Tick while Tick.Param is set, else Other (both begin with it).
        union {
            TGameObjectParamTick::TQuickTick Tick;
            THeldEvent Other;
        };
        THeldTick() : Tick() {}
    };
    static_assert(sizeof(THeldTick) == 40, "a held firing takes five words");
    TGameEvent* EventAt(size_t index) const;
    // Hints for the firing of pos through a copy: false without one (it
    // need not hold).
    bool PrefetchQuickAt(int32_t pos) const;
    // Fires the event of slot index through the slot's copy when the slot
    // still holds the node it was cast from and the copy holds; false
    // otherwise. Inline: most firings are of copies known to hold.
    bool FiredQuick(int32_t index);
    // The same, the copy not known to hold: checked against the nodes.
    bool FiredChecked(size_t index);
    // After a firing through the nodes: the copy of slot index made again.
    void KeepQuick(int32_t index);

    float Dt_ = 0;
    TTickedOrder Order_;
    std::vector<TCastSlot> Cast_;
    std::vector<THeldTick> Held_;
    // No hole lies below FreeFrom_ while the list's generation is HintGen_
    // (any slot write but Add and ClearSlot moves it on): an activation in
    // a list of thousands scanned from slot 0 each time.
    size_t FreeFrom_ = 0;
    uint32_t HintGen_ = 0;
    // The list's generation while the held copies' slots are known to hold
    // their nodes: Add and ClearSlot let go of their own slot's copy and
    // keep it; any other write leaves it behind and lets every copy go.
    uint32_t HeldGen_ = 0;
};

// "linked": each tick fires every deferred link request in list order.
class TGameLinkersManager : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameLinkersManager)
public:
    void Tick(float dt) override;
    void Delete() override;

protected:
    ~TGameLinkersManager() override = default;
};

// "packed": each tick removes the holes from the child list of every node
// put into it, then forgets them (they are neither detached nor told).
class TPackedObjects : public TBaseGameObjectList {
    YORV_GAME_CLASS(TPackedObjects)
public:
    void Tick(float dt) override;
    void Delete() override;

protected:
    ~TPackedObjects() override = default;
};
