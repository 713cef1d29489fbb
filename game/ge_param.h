#pragma once
// Parameters: the value leaves of the object tree.
//
// - values parsed from and printed as text (floats, integers, strings,
//   links, vectors, invisibility), copied from templates, reset on pooled
//   reuse, read back from Lua;
// - links to nodes by name (resolved at once, or deferred to the "linked"
//   pass) and free links to any live engine object;
// - rate parameters (cur, speed, min, max, onTick): each tick
//   cur += speed x dt / 1000, clamped; the thirteen statistics of a game
//   object (TGameObjectParams).
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "game/ge_BGU.h"
#include "render/RE_Math.h"

class TGameEvent;
class TGameObjectParamTick;
class TonLink;
class tTickedObjects;
class TGameLinker;

// A change handler: called with the new value.
using TParamChangeHandler = std::function<void(int32_t value)>;
// A method bound to a method node: no arguments.
using TGameMethod = std::function<void()>;

class TGameObjectBaseParam : public TBaseGameObject {
    YORV_GAME_CLASS(TGameObjectBaseParam)
public:
    // Reads the Lua value at the path as text into stringUpdate.
    void UpdateToEngine(const std::string& luaPath) override;
    void SetChangeHandler(TParamChangeHandler handler) { OnChange_ = std::move(handler); }
    bool HasChangeHandler() const { return static_cast<bool>(OnChange_); }

protected:
    ~TGameObjectBaseParam() override = default;
    void NotifyChange(int32_t value);

    TParamChangeHandler OnChange_;
};

// Rate parameters whose next step is known to change nothing, one byte a
// parameter: at 800 ships most of the ticked pass's firings are such steps
// (a speed of 0, or a cur held at the bound its speed pushes it to), and
// reading the "cur" and "speed" they rest on took two lines each. A cell
// is set by a step that saw its cur and speed, and cleared by every write
// of a node that names it (the value, the clamps).
class TStillSteps {
public:
    // A cleared cell, never 0.
    static uint32_t Take();
    // The cell may be handed out again; nodes that still name it only clear
    // it now and then, which costs a step.
    static void Give(uint32_t cell);
    static bool Is(uint32_t cell) { return Cells_[cell] != 0; }
    static void Set(uint32_t cell) { Cells_[cell] = 1; }
    static void Clear(uint32_t cell) { Cells_[cell] = 0; }

private:
    // Never freed: a parameter may be freed after static destruction has
    // begun. Cells_ is the table's first byte.
    struct TTable;
    static inline TTable* Table_ = nullptr;
    static inline uint8_t* Cells_ = nullptr;
};

// A 32-bit float.
class TGameObjectSubParam : public TGameObjectBaseParam {
    YORV_GAME_CLASS(TGameObjectSubParam)
public:
    void stringUpdate(const std::string& text) override;
    std::string stringValue() override;
    float singleValue() override { return Value_; }
    // P= 5.00000000000000E-0001: the number in the default float text.
    void UpdateToScript(const std::string& luaPath) override;
    void CopyStructureTo(TBaseGameObject* target) override;
    virtual void SetValue(float value)
    {
        Value_ = value;
        Written();
    }
    float GetValue() const { return Value_; }
    // A still step rests on this node under cell from now on (see
    // TStillSteps). A cell it named before rests on it no more: the node
    // left those links' parameter, whose links are taken again (and its
    // cell cleared) before they are used.
    void WatchStill(uint32_t cell) { StillCell_ = cell; }
    uint32_t StillCell() const { return StillCell_; }
    // A hint: what SetValue and GetValue read.
    void PrefetchValue() const
    {
        __builtin_prefetch(this);
        PrefetchStoredValue();
    }
    // A hint: what GetValue (and a known SetValue) reads.
    void PrefetchStoredValue() const { __builtin_prefetch(ValueLine()); }
    // Its address, for hints taken while the node is live.
    const void* ValueLine() const { return &Value_; }

protected:
    ~TGameObjectSubParam() override = default;
    // Every write of what a still step rests on.
    void Written()
    {
        if (StillCell_) TStillSteps::Clear(StillCell_);
    }
    float Value_ = 0;

private:
    // In what was padding after the value, on its line.
    uint32_t StillCell_ = 0;
};

// The "cur" of a rate parameter: a float kept between two clamps.
class TGameObjectCurSubParam : public TGameObjectSubParam {
    YORV_GAME_CLASS(TGameObjectCurSubParam)
public:
    void SetValue(float value) override;
    float LowClamp() const { return Low_; }
    float HighClamp() const { return High_; }
    void SetLowClamp(float v)
    {
        Low_ = v;
        Written();
    }
    void SetHighClamp(float v)
    {
        High_ = v;
        Written();
    }

protected:
    ~TGameObjectCurSubParam() override = default;

private:
    float Low_ = -1e9f;
    float High_ = 1e9f;
};

// "min" of a rate parameter: also the low clamp of the sibling "cur".
class TGameObjectMinSubParam : public TGameObjectSubParam {
    YORV_GAME_CLASS(TGameObjectMinSubParam)
public:
    void SetValue(float value) override;

protected:
    ~TGameObjectMinSubParam() override = default;
};

// "max" of a rate parameter: also the high clamp of the sibling "cur".
class TGameObjectMaxSubParam : public TGameObjectSubParam {
    YORV_GAME_CLASS(TGameObjectMaxSubParam)
public:
    void SetValue(float value) override;

protected:
    ~TGameObjectMaxSubParam() override = default;
};

// A signed 32-bit integer; SetValue calls the change handler.
class TGameObjectIntParam : public TGameObjectBaseParam {
    YORV_GAME_CLASS(TGameObjectIntParam)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void stringUpdate(const std::string& text) override;
    std::string stringValue() override;
    float singleValue() override { return static_cast<float>(Value_); }
    // P="7": the decimal number as a Lua string.
    void UpdateToScript(const std::string& luaPath) override;
    void CopyStructureTo(TBaseGameObject* target) override;
    virtual void SetValue(int32_t value);
    int32_t GetValue() const { return Value_; }
    // Adds 1 without telling the handler.
    void Inc()
    {
        ++Value_;
        if (CopyOwner_) TellCopyOwner();
    }
    // The parent of that handle keeps a copy of the value (see
    // TGameObjectInvisibilityParam): every write tells it while it is the
    // parent.
    void SetCopyOwner(uint32_t handle) { CopyOwner_ = handle; }

protected:
    ~TGameObjectIntParam() override = default;
    int32_t Value_ = 0;

private:
    void TellCopyOwner();
    // In what was padding after the value.
    uint32_t CopyOwner_ = 0;
};

// An integer never mirrored into Lua (nor saved).
class TGameObjectIntNonSavedParam : public TGameObjectIntParam {
    YORV_GAME_CLASS(TGameObjectIntNonSavedParam)
public:
    void UpdateToScript(const std::string&) override {}
    void UpdateToEngine(const std::string&) override {}

protected:
    ~TGameObjectIntNonSavedParam() override = default;
};

class TGameObjectStringParam : public TGameObjectBaseParam {
    YORV_GAME_CLASS(TGameObjectStringParam)
public:
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void stringUpdate(const std::string& text) override { SetValue(text); }
    std::string stringValue() override { return Value_; }
    // P="text", quoted: any text reads back as it was.
    void UpdateToScript(const std::string& luaPath) override;
    // The target's text is assigned, not set: a setter with side effects does
    // not run for a copy.
    void CopyStructureTo(TBaseGameObject* target) override;
    // An event's held firing rests on its code being empty: a change of a
    // marked one moves the ticked copies' epoch.
    virtual void SetValue(const std::string& value)
    {
        Value_ = value;
        if (InTickCopy()) TickCopyChanged();
    }
    const std::string& GetValue() const { return Value_; }

protected:
    ~TGameObjectStringParam() override = default;
    std::string Value_;
};

// A link to a node of its look-up table, set by name. A name that is not
// there yet is resolved in the next pass of "linked".
class TGameObjectLinkParam : public TGameObjectBaseParam {
    YORV_GAME_CLASS(TGameObjectLinkParam)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void stringUpdate(const std::string& text) override;
    // The target's name; empty without a target.
    std::string stringValue() override;
    // P="name" of the target, quoted; nothing without a target.
    void UpdateToScript(const std::string& luaPath) override;
    void CopyStructureTo(TBaseGameObject* target) override;
    virtual void SetValue(TEngineObject* obj);
    virtual TEngineObject* GetValue() const { return Target_; }

    TBaseGameObject* Table() const { return Table_; }
    void SetTable(TBaseGameObject* table) { Table_ = table; }
    TGameLinker* Linker() const;

protected:
    ~TGameObjectLinkParam() override = default;
    void MakeLinker();
    bool CheckTable(const char* who);
    // Hands the name to the linker for the next "linked" pass.
    void Defer(const std::string& name);

    TEngineObject* Target_ = nullptr;
    TBaseGameObject* Table_ = nullptr;
};

// A link that always resolves in the next "linked" pass.
class TGameObjectDelayedLinkParam : public TGameObjectLinkParam {
    YORV_GAME_CLASS(TGameObjectDelayedLinkParam)
public:
    void stringUpdate(const std::string& text) override;

protected:
    ~TGameObjectDelayedLinkParam() override = default;
};

// Links whose table is a root list.
class TGameObjectLink : public TGameObjectLinkParam {
    YORV_GAME_CLASS(TGameObjectLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameObjectLink() override = default;
};

class TFractionLink : public TGameObjectLinkParam {
    YORV_GAME_CLASS(TFractionLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TFractionLink() override = default;
};

class TGameMeshLink : public TGameObjectLinkParam {
    YORV_GAME_CLASS(TGameMeshLink)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameMeshLink() override = default;
};

// The private child "linker" of a link: holds a deferred request (table,
// name, link) and its event "onLink".
class TGameLinker : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameLinker)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Stores the request and activates "onLink".
    void Request(TBaseGameObject* table, TGameObjectLinkParam* link, const std::string& name);
    // Deactivates "onLink": the request is void.
    void Cancel();
    // The handler of "onLink": resolves the request.
    void onLinkFunc(TEngineObject* eventObj, TEngineObject* eventData);
    TonLink* OnLink() const;
    const std::string& RequestedName() const { return Name_; }

protected:
    ~TGameLinker() override = default;

private:
    void MakeChildren();

    TBaseGameObject* Table_ = nullptr;
    std::string Name_;
    TGameObjectLinkParam* Link_ = nullptr;
};

// A link to any live engine object; as text, the object's handle.
class TGameObjectFreeLink : public TBaseGameObject {
    YORV_GAME_CLASS(TGameObjectFreeLink)
public:
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // A handle in decimal (or "$" hex); "0" clears. A handle that names no
    // live object is refused.
    void stringUpdate(const std::string& text) override;
    // The target's handle; "0" without a target.
    std::string stringValue() override;
    void UpdateToScript(const std::string&) override {}
    void UpdateToEngine(const std::string&) override {}
    virtual void SetValue(TEngineObject* obj);
    TEngineObject* GetValue() const { return Target_; }
    // A hint: what SetValue and GetValue read.
    void PrefetchValue() const
    {
        __builtin_prefetch(this);
        PrefetchTarget();
    }
    // A hint: what GetValue reads.
    void PrefetchTarget() const { __builtin_prefetch(TargetLine()); }
    // Its address, for hints taken while the node is live.
    const void* TargetLine() const { return &Target_; }
    // Moves on with every change of the target (never 0): an answer taken
    // from the target holds while it stands, whatever else the tree does.
    uint32_t TargetGen() const { return TargetGen_; }

protected:
    ~TGameObjectFreeLink() override = default;
    void TargetChanged()
    {
        if (++TargetGen_ == 0) TargetGen_ = 1;
    }
    TEngineObject* Target_ = nullptr;
    uint32_t TargetGen_ = 1;
};

// A method node: Execute calls the bound method.
class TGameObjectMethodParam : public TBaseGameObject {
    YORV_GAME_CLASS(TGameObjectMethodParam)
public:
    int Execute(lua_State* L) override;
    virtual void SetValue(TGameMethod method) { Method_ = std::move(method); }

protected:
    ~TGameObjectMethodParam() override = default;

private:
    TGameMethod Method_;
};

// The rate parameter: "cur", "speed", "onTick", "min", "max".
class TGameObjectParam : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectParam)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void stringUpdate(const std::string& text) override;
    std::string stringValue() override;
    // The children in order; "cur" is taken as it was saved, whatever the
    // bounds were before the read.
    void UpdateToEngine(const std::string& luaPath) override;
    // What UpdateToEngine does around the read of the children: "cur"
    // unbounded, then the bounds "min" and "max" did not set put back.
    struct TReadBounds {
        TGameObjectCurSubParam* Cur = nullptr;
        float Low = 0, High = 0;
    };
    TReadBounds OpenBoundsForRead();
    void CloseBoundsAfterRead(const TReadBounds& bounds);
    // The tick of "onTick"; eventData is the ticking list.
    virtual void OnTick(TEngineObject* eventData);
    // The look-ups a tick reads, as the ticked pass keeps them beside its
    // firing order: they hold while the generation does.
    struct TTickLinks {
        TGameObjectCurSubParam* Cur = nullptr;
        TGameObjectSubParam* Speed = nullptr;
        // The parameter's cell in TStillSteps, 0 before it has one: set,
        // the step is known to leave everything as it is for any dt
        // StillDt takes. Cleared whenever the links are taken.
        uint32_t Still = 0;
        bool CurExact = false;  // the plain "cur": clamped in place
        // How the pass ticks it: OnTick itself, or what it does, with the
        // links, for the classes whose OnTick is known (the engine's and
        // the versatility's only with the plain "cur", whose setter changes
        // nothing else: the step leaves the links as they were).
        enum TKind : uint8_t { ThroughOnTick, PlainStep, EngineStep, VersatilityStep };
        TKind Kind = ThroughOnTick;
        // Whether the step may be passed over: only the plain classes'
        // writes clear a cell (a subclass may write its value past them).
        bool MayBeStill = false;
    };
    // The current look-ups of "cur" and "speed", and the generation they
    // hold for; false when either is not remembered or missing.
    bool CurrentTickLinks(TTickLinks& out, uint32_t& gen) const;
    bool TickLinksHold(uint32_t gen) const { return gen == ChildGen_; }
    // OnTick(list) through links, which must hold; dt is the list's. A step
    // known to change nothing is not taken; a step that changed nothing is
    // asked whether the next would (one that moved its cur is not: most
    // ticks that move keep moving).
    void TickWith(TTickLinks& links, TEngineObject* list, double dt)
    {
        if (links.Still && TStillSteps::Is(links.Still) && StillDt(dt)) return;
        if (links.Kind == TTickLinks::PlainStep) {
            const float before = links.Cur->GetValue();
            Step(links.Cur, links.Speed, links.CurExact, dt);
            if (links.MayBeStill && SameBits(before, links.Cur->GetValue())) NoteStill(links);
        } else {
            TickOtherWith(links, list, dt);
        }
    }
    static bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
    // A still step changes nothing for these only (a list's dt is a float):
    // with a dt below 0 it would move a cur held at its bound, with inf or
    // NaN any cur, and one of a few ulps rounds a push against a bound of
    // 0 to -0.
    static constexpr double kStillDtMin = 0x1p-10;
    static constexpr float kStillSpeedAtZero = 0x1p-100f;
    static bool StillDt(double dt)
    {
        return dt == 0.0 ||
               (dt >= kStillDtMin && dt <= static_cast<double>(std::numeric_limits<float>::max()));
    }
    // Whether a step of these values changes nothing for every dt StillDt
    // takes (the plain cur's clamping, see Step).
    static bool StepLeaves(float cur, float speed, float low, float high);

    TGameObjectCurSubParam* Cur() const;
    TGameObjectSubParam* Speed() const;
    TGameObjectMinSubParam* Min() const;
    TGameObjectMaxSubParam* Max() const;
    TGameObjectParamTick* OnTickEvent() const;
    // Hints for the ticked pass: the lines its tick reads here, then the
    // "cur" and "speed" remembered last.
    void PrefetchNode() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(&ChildGen_);
        __builtin_prefetch(&CurLink_);
        __builtin_prefetch(&SpeedLink_);
    }
    void PrefetchTickChildren() const
    {
        // Only current ones: a stale one may be freed.
        if (const TGameObjectCurSubParam* cur = CurrentLinked(CurLink_)) {
            if (CurLink_.Exact)
                cur->PrefetchStoredValue();
            else
                cur->PrefetchValue();
        }
        if (const TGameObjectSubParam* speed = CurrentLinked(SpeedLink_)) speed->PrefetchStoredValue();
    }

protected:
    ~TGameObjectParam() override;
    virtual void MakeChildren();
    // cur += speed x dt / 1000, in double, rounded once.
    static void Step(TGameObjectCurSubParam* cur, const TGameObjectSubParam* speed, bool curExact, double dt)
    {
        const auto next = static_cast<float>(static_cast<double>(cur->GetValue()) +
                                             static_cast<double>(speed->GetValue()) * dt * 0.001);
        // The plain "cur" is clamped in place: its class need not be read.
        if (curExact)
            cur->TGameObjectCurSubParam::SetValue(next);
        else
            cur->SetValue(next);
    }
    // The game object that owns the statistics list holding this parameter.
    TBaseGameObject* OwnerObject() const;
    // TickWith of the other kinds.
    void TickOtherWith(TTickLinks& links, TEngineObject* list, double dt);
    // After a step through links that left its cur as it was: the
    // parameter's cell (taken now if it has none) set when the next step
    // would change nothing, cur and speed made to name it.
    [[gnu::noinline]] void NoteStill(TTickLinks& links) const;

    // The fixed children, read every tick.
    mutable TChildLink<TGameObjectCurSubParam> CurLink_;
    mutable TChildLink<TGameObjectSubParam> SpeedLink_;
    mutable TChildLink<TGameObjectMinSubParam> MinLink_;
    mutable TChildLink<TGameObjectMaxSubParam> MaxLink_;
    mutable TChildLink<TGameObjectParamTick> OnTickLink_;
    // Taken when a step through the pass's links is first found still.
    mutable uint32_t StillCell_ = 0;
};

// Adds "incSpeed" and "decSpeed", read only by the scripts.
class TGameObjectIncDecParam : public TGameObjectParam {
    YORV_GAME_CLASS(TGameObjectIncDecParam)
protected:
    ~TGameObjectIncDecParam() override = default;
    void MakeChildren() override;
};

// What a changed engine power or versatility does to a ship's flight unit.
// The game-object and player modules fill these in; an empty hook does
// nothing.
struct TParamPhysicsHooks {
    // True when obj is the player's ship.
    std::function<bool(TBaseGameObject* obj)> IsPlayerShip;
    // The player's ship: engine power between the limits of its mesh's
    // physics table, then the throttle in per cent.
    std::function<void(TBaseGameObject* ship, float power, float throttlePercent)> ApplyPlayerEnginePower;
    // The player's ship: versatility between the same table's limits.
    std::function<void(TBaseGameObject* ship, float versatility)> ApplyPlayerVersatility;
    // Any other object that has a body with a flight unit: its cruise velocity.
    std::function<void(TBaseGameObject* obj, float velocity)> SetThrottleVelocity;
};
TParamPhysicsHooks& ParamPhysicsHooks();

// "p_engine": the throttle of the object's flight unit follows "cur".
class TGameObjectParamP_engine : public TGameObjectParam {
    YORV_GAME_CLASS(TGameObjectParamP_engine)
public:
    void OnTick(TEngineObject* eventData) override;
    // What OnTick does after the step, with "cur" as it stands (the ticked
    // pass steps through its links, then calls this).
    void Apply(TGameObjectCurSubParam* cur);
    float LastApplied() const { return LastApplied_; }

protected:
    ~TGameObjectParamP_engine() override = default;

private:
    float LastApplied_ = 0;
};

// "versatility": the player's ship's turning follows "cur".
class TGameObjectParamP_versatility : public TGameObjectParam {
    YORV_GAME_CLASS(TGameObjectParamP_versatility)
public:
    void OnTick(TEngineObject* eventData) override;
    // What OnTick does after the step, with "cur" as it stands (the ticked
    // pass steps through its links, then calls this).
    void Apply(TGameObjectCurSubParam* cur);
    float LastApplied() const { return LastApplied_; }

protected:
    ~TGameObjectParamP_versatility() override = default;

private:
    float LastApplied_ = 0;
};

// Float children "x", "y", "z".
class TGameObjectVectorParam : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectVectorParam)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    TD3DXVector3 GetValue() const;
    void SetValue(const TD3DXVector3& v);

protected:
    ~TGameObjectVectorParam() override = default;

private:
    void MakeChildren();
};

// Float children "min", "max".
class TGameMinMaxParam : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameMinMaxParam)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameMinMaxParam() override = default;

private:
    void MakeChildren();
};

// The seven min/max pairs of a mesh's physics table.
class TGameMinMaxPhysicParams : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameMinMaxPhysicParams)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameMinMaxPhysicParams() override = default;

private:
    void MakeChildren();
};

// Integer children "active" and "detected"; the value is 0 while detected,
// else active. Update switches the owner's stealth when the state changed.
class TGameObjectInvisibilityParam : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectInvisibilityParam)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Init(const std::string& name, TBaseGameObject* parent) override;
    void stringUpdate(const std::string& text) override;
    std::string stringValue() override;
    int32_t getValue() const;
    // 0 or 1; anything else is reported.
    void setValue(int32_t value);
    // state := active + 2 x detected; a changed state goes to the owner.
    void Update();
    // Bound by the owner: switches its stealth effects to the state.
    void SetStateHandler(std::function<void(int32_t state)> handler) { OnState_ = std::move(handler); }
    int32_t AppliedState() const { return State_; }
    // "detected", as Find gives it.
    TGameObjectIntParam* DetectedParam() const { return Detected(); }
    // A write to child, which keeps this node as its copy owner.
    void ChildValueWritten(const TGameObjectIntParam* child, int32_t value);

protected:
    ~TGameObjectInvisibilityParam() override = default;

private:
    void MakeChildren();
    // "active" and "detected", as Find gives them: every detector and mine
    // asks each tick.
    TGameObjectIntParam* Active() const;
    TGameObjectIntParam* Detected() const;
    // The kept values of "active" and "detected", kept anew when they may
    // be; false when they may not (the caller reads the children).
    bool KeptValues(int32_t& active, int32_t& detected) const;

    // The values of "active" and "detected" as the links find them, kept
    // while the generation is CopyGen_ (0: none) and the handle the one the
    // children were told, through the children's writes: the check reads no
    // child. Only for children of the plain class, whose every write tells.
    mutable uint32_t CopyGen_ = 0;
    mutable uint32_t CopyHandle_ = 0;
    mutable int32_t CopyActive_ = 0;
    mutable int32_t CopyDetected_ = 0;
    TChildLink<TGameObjectIntParam> ActiveLink_, DetectedLink_;
    int32_t State_ = 0;  // the last applied state
    std::function<void(int32_t state)> OnState_;
};

// "param" of every game object: the thirteen rate parameters.
class TGameObjectParams : public TBaseGameObjectList {
    YORV_GAME_CLASS(TGameObjectParams)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // A ship's statistics start ticking: eight on, five off.
    void ActivateTicks();
    TGameObjectParam* Param(const std::string& name) const;
    // The statistics every shot and hit reads, remembered.
    enum TFixedParam { DamageFactorParam, TemperatureParam, ShieldParam, FixedParamCount };
    TGameObjectParam* Param(TFixedParam which) const;

protected:
    ~TGameObjectParams() override = default;

private:
    void MakeChildren();
    mutable TChildLink<TGameObjectParam> Fixed_[FixedParamCount];
};
