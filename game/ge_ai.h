#pragma once
// AI models: the "ai" child of every game object, an event list whose
// events are bound to the model's own handlers by position. The AI has no
// loop: it acts when one of its events fires (the engine fires a few, the
// scripts and the tasks the rest), and answers by queueing task sequences.
//
// - TGameObjectBaseAIModel: "defCurObj", the memory of ships, onInit /
//   onShutdown / onScan; never written to Lua;
// - TGameObjectEmptyShipAIModel: the 29 AI events and links of ship models;
//   on its own it only runs the anchor and patrol tests, manoeuvre points
//   and the idle drift;
// - TCurEnemyLink keeps the enemy's "targeted" list in step;
// - TGameObjectAiModelLink ("ai_model") replaces the model by an entry of the
//   Lua table ai;
// - SendAiMessage: up to two allies fire an AI event.
#include <iterator>
#include <string>

#include "game/ai_anchors.h"
#include "game/ai_tasks.h"
#include "game/ge_events.h"
#include "game/ge_param.h"

class TGameTimeEffect;

class TGameAiEvent : public TGameEvent {
    YORV_GAME_CLASS(TGameAiEvent)
protected:
    ~TGameAiEvent() override = default;
};

class TGameObjectBaseAIModel : public TGameEventList {
    YORV_GAME_CLASS(TGameObjectBaseAIModel)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // Neither mirrored nor saved.
    void UpdateToScript(const std::string&) override {}

    virtual void onInitFunc(TEngineObject* eventObj, TEngineObject* eventData) {}
    virtual void onShutdownFunc(TEngineObject* eventObj, TEngineObject* eventData) {}
    // The memory scan.
    virtual void onScanFunc(TEngineObject* eventObj, TEngineObject* eventData);
    virtual void memorize(TBaseGameObject* obj);
    virtual float getRangeToObj(TBaseGameObject* obj);
    virtual TBaseGameObject* getOwner() const { return Parent_; }

    TGameObjectFreeLink* DefCurObj() const;
    TGameObjectMemory* Memory() const;
    TGameEvent* AiEvent(const char* name) const;
    // Get(name) as an event: the tasks and the allies' messages name an AI
    // event by a text; a bound event's name is answered through AiEvent's
    // look-up, a missing child is Get's fault.
    TGameEvent* GetEvent(const std::string& name);
    // Get("messRadius"), through a remembered look-up.
    TBaseGameObject* MessRadius();
    // The parent's "ai_model" as a string parameter, as Find gives it.
    TGameObjectStringParam* OwnerModelName();
    TGameObjectFreeLink* Link(const char* name) const;
    // Get(name): a hot link's name is answered through Link's look-up.
    TBaseGameObject* GetChild(const std::string& name);
    TGameObjectSubParam* Float(const char* name) const;
    TGameObjectIntParam* Int(const char* name) const;
    // The owner as a scene object (nullptr when it is none).
    TBaseGameSceneObject* OwnerObject() const;

protected:
    ~TGameObjectBaseAIModel() override = default;
    using THandler = void (TGameObjectBaseAIModel::*)(TEngineObject*, TEngineObject*);
    // An AI event under the model bound to handler.
    TGameAiEvent* BoundEvent(const char* name, THandler handler);

public:
    // The links the model's handlers and tasks ask for by name, in the order
    // of Link's remembered look-ups.
    static constexpr const char* HotLinkNames[] = {"defCurObj",      "curEnemy",       "curAttackTarget",
                                                   "curAnchor",      "curPatrolPoint", "curManeurPoint",
                                                   "attackEnemy",    "helpEnemy",      "assistEnemy",
                                                   "curAttackRocket"};
    // The events the models bind, in the order of AiEvent's remembered
    // look-ups.
    static constexpr const char* AiEventNames[] = {
        "onInit", "onShutdown", "onScan",
        "searshNewPatrolPoint", "werifyPatrolRange", "onPatrolInProcess",
        "onPatrolEnding", "newRndPoint", "werifyAttackDistance",
        "onNormalAttackDistance", "onSmallAttackDistance", "onLargeAttackDistance",
        "onLostTarget", "searshBestEnemy", "searshBestAlly",
        "onOutFromCurAnchor", "onInToCurAnchor", "werifyAnchorDistance",
        "onAttack", "onAttacked", "activateBestWeapon",
        "help", "assist", "werifyDP",
        "onSmallDP", "compareParam", "onImLooser",
        "onRocketLock", "enableFluctuationMove", "disableFluctuationMove",
        "onDamage", "onDamaged"};

private:
    void MakeChildren();
    // The place of a hot name in HotLinkNames, or -1.
    static int HotLinkIndex(const char* name, size_t length);
    // The place of an event's name in AiEventNames, or -1.
    static int AiEventIndex(const char* name, size_t length);
    // Link(name) of a hot name without a scan of the model's long list.
    mutable TChildLink<TGameObjectFreeLink> HotLinks_[std::size(HotLinkNames)];
    // AiEvent(name) the same way: Find's answer, of any class.
    mutable TChildLink<TGameEvent> EventLinks_[std::size(AiEventNames)];
    TChildLink<TBaseGameObject> MessRadiusLink_;
    // A child of the owner, not of the model.
    TOwnedChildLink<TGameObjectStringParam> OwnerModelNameLink_;
};

class TGameObjectEmptyShipAIModel : public TGameObjectBaseAIModel {
    YORV_GAME_CLASS(TGameObjectEmptyShipAIModel)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    // "curEnemy" cleared through its setter, the idle drift counter dropped.
    void Delete() override;
    // Hull to hull; 1e10 when either has no body.
    float getRangeToObj(TBaseGameObject* obj) override;

    // The 29 handlers, in slot order.
    virtual void onOutFromCurAnchorFunc(TEngineObject*, TEngineObject*) {}
    virtual void onInToCurAnchorFunc(TEngineObject*, TEngineObject*) {}
    virtual void werifyAnchorDistanceFunc(TEngineObject*, TEngineObject*);
    virtual void searshBestEnemyFunc(TEngineObject*, TEngineObject*) {}
    virtual void searshBestAllyFunc(TEngineObject*, TEngineObject*) {}
    virtual void newRndPointFunc(TEngineObject*, TEngineObject*);
    virtual void werifyAttackDistanceFunc(TEngineObject*, TEngineObject*) {}
    virtual void onNormalAttackDistanceFunc(TEngineObject*, TEngineObject*) {}
    virtual void onSmallAttackDistanceFunc(TEngineObject*, TEngineObject*) {}
    virtual void onLargeAttackDistanceFunc(TEngineObject*, TEngineObject*) {}
    virtual void onLostTargetFunc(TEngineObject*, TEngineObject*) {}
    virtual void searshNewPatrolPointFunc(TEngineObject*, TEngineObject*) {}
    virtual void werifyPatrolRangeFunc(TEngineObject*, TEngineObject*);
    virtual void onPatrolInProcessFunc(TEngineObject*, TEngineObject*) {}
    virtual void onPatrolEndingFunc(TEngineObject*, TEngineObject*) {}
    virtual void onAttackFunc(TEngineObject*, TEngineObject*) {}
    virtual void onAttackedFunc(TEngineObject*, TEngineObject*) {}
    virtual void activateBestWeaponFunc(TEngineObject*, TEngineObject*) {}
    virtual void werifyDPFunc(TEngineObject*, TEngineObject*) {}
    virtual void onSmallDPFunc(TEngineObject*, TEngineObject*) {}
    virtual void compareParamFunc(TEngineObject*, TEngineObject*) {}
    virtual void onImLooserFunc(TEngineObject*, TEngineObject*) {}
    virtual void enableFluctuationMoveFunc(TEngineObject*, TEngineObject*);
    virtual void disableFluctuationMoveFunc(TEngineObject*, TEngineObject*);
    virtual void onDamageFunc(TEngineObject*, TEngineObject*) {}
    virtual void onDamagedFunc(TEngineObject*, TEngineObject*) {}
    virtual void helpFunc(TEngineObject*, TEngineObject*) {}
    virtual void assistFunc(TEngineObject*, TEngineObject*) {}
    virtual void onRocketLockFunc(TEngineObject*, TEngineObject*) {}

    TGameEvent* OnDamage() const { return AiEvent("onDamage"); }
    TGameEvent* OnDamaged() const { return AiEvent("onDamaged"); }
    TGameAiEnemies* Enemies() const;
    TGameAiPatrols* Patrols() const;
    // The running idle drift counter, nullptr when none.
    TGameTimeEffect* FluctuationCounter() const;

protected:
    ~TGameObjectEmptyShipAIModel() override = default;

private:
    void MakeChildren();
    // A handle: the counter ends and deletes itself.
    uint32_t FluctuationCounter_ = 0;
};

// "curEnemy": moves the owner from the old enemy's "targeted" list into the
// new one's.
class TCurEnemyLink : public TGameObjectFreeLink {
    YORV_GAME_CLASS(TCurEnemyLink)
public:
    void SetValue(TEngineObject* obj) override;

protected:
    ~TCurEnemyLink() override = default;
};

// "ai_model": setting it replaces the owner's AI model.
class TGameObjectAiModelLink : public TGameObjectStringParam {
    YORV_GAME_CLASS(TGameObjectAiModelLink)
public:
    void SetValue(const std::string& value) override;

protected:
    ~TGameObjectAiModelLink() override = default;
};

// Up to two allies of the model's owner within its "messRadius" fire their
// AI event named message.
void SendAiMessage(TGameObjectBaseAIModel* model, const std::string& message);
