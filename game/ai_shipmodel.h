#pragma once
// The fighting ship AI: TGameObjectShipAIModel answers the events of the
// empty ship model with target choice, attack distances, weapon choice,
// strength tests and calls from allies, and answers them by starting task
// sequences named after the situation. Each live model counts in
// "gameAiCounter".
//
// engine_AttackActuality: the attack value of a target for an AI ship,
// reckoned by the scripts' own reputation and parameter functions.
#include <string>

#include "game/ge_ai.h"

struct lua_State;
class TGameItem;

class TGameObjectShipAIModel : public TGameObjectEmptyShipAIModel {
    YORV_GAME_CLASS(TGameObjectShipAIModel)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void Delete() override;

    void onInitFunc(TEngineObject*, TEngineObject*) override;
    void onShutdownFunc(TEngineObject*, TEngineObject*) override;
    void onScanFunc(TEngineObject*, TEngineObject*) override;

    void onOutFromCurAnchorFunc(TEngineObject*, TEngineObject*) override;
    void onInToCurAnchorFunc(TEngineObject*, TEngineObject*) override;
    void searshBestEnemyFunc(TEngineObject*, TEngineObject*) override;
    void werifyAttackDistanceFunc(TEngineObject*, TEngineObject*) override;
    void onNormalAttackDistanceFunc(TEngineObject*, TEngineObject*) override;
    void onSmallAttackDistanceFunc(TEngineObject*, TEngineObject*) override;
    void onLargeAttackDistanceFunc(TEngineObject*, TEngineObject*) override;
    void onLostTargetFunc(TEngineObject*, TEngineObject*) override;
    void searshNewPatrolPointFunc(TEngineObject*, TEngineObject*) override;
    void onPatrolInProcessFunc(TEngineObject*, TEngineObject*) override;
    void onPatrolEndingFunc(TEngineObject*, TEngineObject*) override;
    void onAttackFunc(TEngineObject* eventObj, TEngineObject*) override;
    void onAttackedFunc(TEngineObject*, TEngineObject* eventData) override;
    void activateBestWeaponFunc(TEngineObject*, TEngineObject*) override;
    void werifyDPFunc(TEngineObject*, TEngineObject*) override;
    void compareParamFunc(TEngineObject*, TEngineObject*) override;
    void helpFunc(TEngineObject*, TEngineObject* eventData) override;
    void assistFunc(TEngineObject*, TEngineObject* eventData) override;
    void onRocketLockFunc(TEngineObject*, TEngineObject*) override;

    // The game object served, or nullptr.
    TGameObject* OwnerShip() const;
    // Flush the owner's tasks and start the sequence (prefix made unique).
    void StartSequence(const std::string& prefix, const std::string& sequenceId);

protected:
    ~TGameObjectShipAIModel() override = default;

    // How the player's ship is looked at before the other sources.
    enum class TPlayerPick { Chosen, NotChosen, Stop };
    virtual TPlayerPick PickPlayer(TGameObject* player);
    // "curAttackTarget" and "curEnemy" := obj.
    void SetTarget(TEngineObject* obj);
    // Both anchor lists get "curAnchor" and "maxAnchorRange".
    void HandAnchors();
    // Fires the model's AI event of that name.
    void FireAi(const char* name);
    // The ends of the scans: a patrol when there is a point (looked for
    // when there is none), else "nothing"; prefix "nt_".
    void PatrolOrNothing();
    // The items mounted in the owner's slots, in slot order.
    std::vector<TGameItem*> SlotItems() const;

private:
    bool Counted_ = false;
};

// True when r lies within the item's "minRange" and "range".
bool ItemInRange(TGameItem* item, float r);
// Fires the item's event of that name (in its "events").
void FireItemEvent(TGameItem* item, const char* name);
// The value of a statistic's "cur" / "max" ("param".name); 0 without one.
float StatCur(TBaseGameObject* obj, const char* name);
float StatMax(TBaseGameObject* obj, const char* name);

// engine_AttackActuality (Attacker, Target, Distance): one number.
int engine_AttackActuality(lua_State* L);
