#pragma once
// Small lists of game objects.
//
// - TSmartList of TSmartLink: links to game objects ("targeted",
//   "targetedRocketList"); removing an object deletes its link, the death of
//   the object only empties it, and the walk yields nil for such a link;
// - TGameObjectMemory of TGameObjectMemoryNode: objects remembered with a
//   range (an AI model's "memory", the base of anchors).
#include "game/ge_BGU.h"
#include "game/ge_events.h"
#include "game/ge_param.h"
#include "render/RE_MeshTable.h"

// A free link that deletes itself when its target is set to nil.
class TSmartLink : public TGameObjectFreeLink {
    YORV_GAME_CLASS(TSmartLink)
public:
    // Reset to no target without deleting itself.
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void SetValue(TEngineObject* obj) override;

protected:
    ~TSmartLink() override = default;
};

class TSmartList : public TBaseGameObjectList {
    YORV_GAME_CLASS(TSmartList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // A link named like the object, targeting it.
    void AddObject(TEngineObject* obj);
    // Deletes the first link to the object.
    void RemoveObject(TEngineObject* obj);
    // The next child (FirstChild starts the walk) and the object its link
    // holds: nullptr for a link whose target has gone.
    bool NextObject(int32_t& iterator, TEngineObject*& obj) const;

protected:
    ~TSmartList() override = default;
};

class TGameObjectMemory : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectMemory)
protected:
    ~TGameObjectMemory() override = default;
};

// Children "obj" (free link) and "range" (float).
class TGameObjectMemoryNode : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectMemoryNode)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    TGameObjectFreeLink* Obj() const;
    TGameObjectSubParam* Range() const;

protected:
    ~TGameObjectMemoryNode() override = default;

private:
    void MakeChildren();
};

// --- Scene objects ------------------------------------------------------------------------

class TBaseRenderUnit;
class BaseAIUnitClass;
class TGameObjectBaseAIModel;
class TGameEvent;
class TGameEventList;
class TGameObjectEffectList;
class TGameObjectFreeLink;
class TGameObjectIntParam;
class TGameObjectParams;
class TFractionLink;
class TGameObjectInvisibilityParam;
class TGameObjectFxLinkList;
class TGameObjectStringParam;
class TonCreated;
class TonTick;
class tOnCollision;

// Marks game objects; no method of its own.
inline constexpr TGUID IID_IGameObject = {0xA5AFFCB9, 0x510F, 0x4761, {0xA2, 0xF3, 0xD8, 0xE8, 0x86, 0xD5, 0x46, 0x0F}};

// Every node with a body in space:
// - "hex", the render unit of the body, bound both ways; "ph", its flight unit;
// - scene class, radius, location, the three standard events and effects;
// - pooled reuse: a deleted pooled object drops its body and its effects.
class TBaseGameSceneObject : public TBaseGameObjectList {
    YORV_GAME_CLASS(TBaseGameSceneObject)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Init(const std::string& name, TBaseGameObject* parent) override;
    // Releases the body; see the definition for the pooled form.
    void Delete() override;
    // "onRayGroup" / "offRayGroup" (group name).
    int Execute(lua_State* L) override;

    // Hints for a pass over many objects, one step apart each: the node of
    // what may be a scene object (not read), then its body's lines that
    // flight and ranges read. Nothing is changed.
    static void PrefetchNode(const TBaseGameObject* node);
    void PrefetchBody(bool withFlight) const;

    // The native handlers of "onCreated", "onDestroyed", "onCollision".
    virtual void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) {}
    virtual void onDestroyedFunc(TEngineObject* eventObj, TEngineObject* eventData) {}
    virtual void onCollisionFunc(TEngineObject* eventObj, TEngineObject* eventData) {}
    // Binds the body (nullptr: none); "radius" takes its bounding radius.
    virtual void SetBRUHex(TBaseRenderUnit* unit);
    // The render unit held by "hex"; nullptr when none.
    TBaseRenderUnit* GetBRU() const;
    // The flight unit held by "ph"; nullptr when none.
    BaseAIUnitClass* GetPh() const;
    int32_t SOClass() const;
    void SetSOClass(int32_t value);

    TGameObjectFreeLink* LinkChild(const char* name) const;
    // LinkChild("hex").
    TGameObjectFreeLink* HexLink() const;
    // LinkChild("spawner"), and the object it holds.
    TGameObjectFreeLink* SpawnerLink() const;
    TEngineObject* Spawner() const;
    TGameEventList* EventsList() const;
    TonCreated* OnCreated() const;
    TGameEvent* OnDestroyed() const;
    tOnCollision* OnCollision() const;
    TGameObjectEffectList* Effects() const;
    // A child value by name, or nullptr.
    TGameObjectIntParam* IntChild(const char* name) const;
    TGameObjectStringParam* StringChild(const char* name) const;
    TGameObjectSubParam* FloatChild(const char* name) const;
    // "fraction" as Find gives it: every attitude asks for both sides'.
    TFractionLink* FractionLink() const;

protected:
    ~TBaseGameSceneObject() override = default;
    void MakeChildren();
    // Delete; collisionOff: the subclass has just switched the collision
    // event off itself, with no handler run since, so it is not asked again.
    void DeleteScene(bool collisionOff);
    // A fixed child by name, remembered by handle: the body and the flight
    // unit are asked for every tick, and a name search over sixty children
    // cost more than the detection itself. The answer is Find's; it is kept
    // with the list's generation of the time, and while that and the handle
    // hold, the child is still there, named so, not deleted.
    struct TCachedChild {
        TBaseGameObject* Node = nullptr;
        uint32_t Handle = 0;
        uint32_t Gen = 0;
    };
    TBaseGameObject* CachedChild(TCachedChild& cache, const char* name) const;
    // The events' owner again, and the body's collision event cleared.
    void BindEvents();
    // The unit a free link child holds, cast to T: remembered with the
    // tree's epoch while the child is remembered and a plain free link (its
    // target's changes move the epoch on), and answered unread while the
    // epoch stands. The detection pass, the physics pass and their hints
    // ask for the body and the flight unit several times an object a tick.
    // The epoch moves with every change anywhere in the tree: past it, the
    // answer still holds while the child is remembered and the link it came
    // through keeps its target generation.
    template <class T>
    struct TLinkedUnit {
        uint64_t Epoch = 0;  // 0: never
        T* Unit = nullptr;
        const TGameObjectFreeLink* Link = nullptr;  // nullptr: not kept
        uint32_t LinkHandle = 0;  // handles are never given twice
        uint32_t LinkGen = 0;
    };
    template <class T>
    T* LinkedUnit(TCachedChild& cache, TLinkedUnit<T>& memo, const char* name) const;
    // A memo of an object outside the pools holds against the body epoch,
    // told from the tree's by its top bit (neither count gets there).
    static constexpr uint64_t kHeldTag = uint64_t{1} << 63;
    static uint64_t HeldEpoch() { return BodyCopyEpoch() | kHeldTag; }
    // The fixed children that every use of a pooled projectile reads and
    // resets, remembered by the classes that keep them (nullptr: by name;
    // ships do not grow by them).
    struct TFixedLinks {
        TChildLink<TGameObjectFreeLink> Hex, Spawner, Ph;
        TChildLink<TGameObjectIntParam> Selectable;
        TChildLink<TGameObjectSubParam> Radius;
        TChildLink<TGameObjectStringParam> Location;
        TChildLink<TBaseGameObjectList> Svitch, Effects;
    };
    virtual TFixedLinks* FixedLinks() const { return nullptr; }
    // The fixed child by its link when there are links, else by name.
    template <class T>
    T* FixedChild(TChildLink<T> TFixedLinks::*link, const char* name) const;

    mutable TCachedChild HexChild_, PhChild_;
    mutable TLinkedUnit<TBaseRenderUnit> Body_;
    mutable TLinkedUnit<BaseAIUnitClass> Flight_;
    mutable TChildLink<TGameObjectIntParam> SOClassLink_;
    mutable TChildLink<TGameEventList> EventsLink_;
    mutable TChildLink<TFractionLink> FractionLink_;
};

// The ship-like object of the game: statistics, fraction, cargo, slots, AI,
// stealth and detection, and the native reactions to creation, damage,
// destruction and collision.
class TGameObject : public TBaseGameSceneObject, public IGameMeshedObject {
    YORV_GAME_CLASS(TGameObject)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    bool QueryInterface(const TGUID& iid, void** out) override;
    // Counted out of the space objects, then the inherited Delete.
    void Delete() override;
    void UpdateToScript(const std::string& luaPath) override;
    bool SaveToFile(const std::string& fileName) override;
    void SetBRUHex(TBaseRenderUnit* unit) override;
    // The target of "mesh".
    TEngineObject* GetGameMesh() override;

    void onCreatedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onDestroyedFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    void onCollisionFunc(TEngineObject* eventObj, TEngineObject* eventData) override;
    virtual void onDeletedFunc(TEngineObject*, TEngineObject*) {}
    virtual void onTickFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onDamageFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onDamagedFunc(TEngineObject* eventObj, TEngineObject* eventData);
    // The trigger: every selected item of class 1 in "slots" starts / ends
    // its use.
    virtual void onShipBeginShotFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onShipEndShotFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void onShipDropAntirocketFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void finalBoomFunc(TEngineObject* eventObj, TEngineObject* eventData);
    // The stealth effects for the state of "invisible" (active + 2 x detected).
    void ApplyStealthState(int32_t state);

    TGameEvent* Event(const char* name) const;
    TGameObjectParams* Params() const;
    TGameObjectInvisibilityParam* Invisible() const;
    // "detectRange", as FloatChild gives it: the detection pass asks every
    // detector each tick.
    TGameObjectSubParam* DetectRange() const;
    TGameObjectFxLinkList* FxList(const char* name) const;
    // The target of "fraction"; nullptr without one.
    TBaseGameObject* Fraction() const;
    // Find("ai") as a model: the ship's tasks ask for it on their steps.
    TGameObjectBaseAIModel* AiModel() const;
    int32_t DamageFxOn() const { return DamageFxOn_; }
    bool IsDestroyed() const;

protected:
    ~TGameObject() override = default;
    void AddChildren();
    // Switches off every damage effect that is on.
    void DisableDamageFx();

    int32_t DamageFxOn_ = 0;  // damage effects switched on
    // Typed: the check casts nothing, so it reads no line of the node but the
    // one its kept value lies on.
    mutable TChildLink<TGameObjectInvisibilityParam> InvisibleLink_;
    mutable TChildLink<TGameObjectIntParam> DestroyedLink_;
    mutable TChildLink<TGameObjectParams> ParamsLink_;
    mutable TChildLink<TBaseGameObjectList> DamageFxLink_;
    mutable TChildLink<TGameObjectSubParam> DetectRangeLink_;
    mutable TChildLink<TGameObjectBaseAIModel> AiLink_;
};

// The root list "obj".
class TGameObjects : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjects)
protected:
    ~TGameObjects() override = default;
};

// A fraction under "fractions": "attitudes" holds a float per fraction name,
// 50.0 until scripts set it; every fraction gets one toward every other.
class TFraction : public TBaseGameObjectList {
    YORV_GAME_CLASS(TFraction)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TFraction() override = default;
};

class TGameObjectCargo : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectCargo)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameObjectCargo() override = default;
};

// An entry of a root list that an object's event registers in while it is
// active: the event's owner is the object.
class TGameListEntryEvent : public TGameEvent {
protected:
    ~TGameListEntryEvent() override = default;
    void MakeEntry(const char* list, TBaseGameObject* owner);
};

// "isTargeted" of a game object: registered in "targetedObjects" while the
// object can be targeted; never fired.
class TGameTargetedObjectLink : public TGameListEntryEvent {
    YORV_GAME_CLASS(TGameTargetedObjectLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Also starts the detection pass.
    void Activate() override;

protected:
    ~TGameTargetedObjectLink() override = default;
};

// "detectorsLink": registered in "gameDetectors" while the object detects.
class TGameDetectorLink : public TGameListEntryEvent {
    YORV_GAME_CLASS(TGameDetectorLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameDetectorLink() override = default;
};

class TGameTargetedObjects : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameTargetedObjects)
public:
    void Delete() override;

protected:
    ~TGameTargetedObjects() override = default;
};

// The detectors; its own tick (outside the tree) runs the detection pass.
class TGameDetectors : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameDetectors)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void Delete() override;
    void Free() override;
    // Every targetable object undetected, then detected by the first hostile
    // detector in range.
    void DetectionPass();
    // Activates the pass's tick (once).
    void StartDetection();
    TonTick* DetectionTick() const { return Tick_; }

protected:
    ~TGameDetectors() override = default;

private:
    TonTick* Tick_ = nullptr;
};

// The relation of the player to obj: the attitude of the player ship's
// fraction toward obj's fraction; a missing fraction or attitude is fatal
// (Get). 50 (neutral) while the player has no ship.
float PlayerRelationTo(TBaseGameObject* obj);
// The attitude of from's fraction toward to's fraction (50 when either has
// no fraction link or no fraction); a fraction or attitude named but
// missing is fatal (Get).
float FractionAttitude(TBaseGameObject* from, TBaseGameObject* to);
// The game setting "poorfx" as a number (0 without settings).
int32_t PoorFx();
