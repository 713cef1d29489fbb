#pragma once
// The AI models that scripts pick for ships with a role, beside the ship model:
// - TGameObjectRegenAIModel: a support ship that looks after the neediest
//   ally round its anchor and blows itself up when it is left alone;
// - TGameObjectCoreAIModel: a support ship that also strengthens its allies
//   once and heals them at every healing session;
// - TGameObjectAdvancedAiModel: picks its guns by the enemy's "size";
// - THeavyShipAiModel: flies its own "_heavy" attack sequences;
// - TGameObjectFollowerAIModel: a wingman that ignores the attack distances.
#include <cstdint>
#include <vector>

#include "game/ai_shipmodel.h"

class TGameObjectRegenAIModel : public TGameObjectShipAIModel {
    YORV_GAME_CLASS(TGameObjectRegenAIModel)
public:
    void onInitFunc(TEngineObject*, TEngineObject*) override;
    // The final explosion.
    void onShutdownFunc(TEngineObject*, TEngineObject*) override;
    void onScanFunc(TEngineObject*, TEngineObject*) override;
    void searshBestAllyFunc(TEngineObject*, TEngineObject*) override;
    void onImLooserFunc(TEngineObject*, TEngineObject*) override {}
    void onDamagedFunc(TEngineObject*, TEngineObject*) override;
    void onRocketLockFunc(TEngineObject*, TEngineObject* eventData) override;

    // The ally of the highest need round the anchor, nullptr when none.
    TGameObject* BestAlly();
    bool Suicide() const { return Suicide_ != 0; }

protected:
    ~TGameObjectRegenAIModel() override = default;
    TPlayerPick PickPlayer(TGameObject* player) override;
    // A friend: other than the owner, bodied, a ship, attitude 100 or the
    // same fraction.
    bool IsFriend(TBaseGameObject* obj) const;
    // Every game object of "obj" that passes keep, in list order.
    template <class F>
    std::vector<TGameObject*> Objects(F keep) const;
    // The three explosions of the explosion values under the owner.
    void Explode();
    // A damage effect "dmgIzm_" under target, fired at it at once.
    static void DamageAt(TBaseGameObject* target, float splash, float damage, float shield, float armor);
    // The shared end of both support scans; the sequence when there is an ally.
    void SupportScan(const char* allySequence);

    uint8_t Suicide_ = 0;
    // The explosion values; onInit sets them again.
    int32_t ShieldDamage_ = 1000;
    int32_t ArmorDamage_ = 150;
    int32_t Damage_ = 55;
    int32_t Splash_ = 2000;
};

class TGameObjectCoreAIModel : public TGameObjectRegenAIModel {
    YORV_GAME_CLASS(TGameObjectCoreAIModel)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;
    void onInitFunc(TEngineObject*, TEngineObject*) override;
    // The factors taken back from the allies that got them, then the
    // explosion.
    void onShutdownFunc(TEngineObject*, TEngineObject*) override;
    void onScanFunc(TEngineObject*, TEngineObject*) override;
    // The native handler of "healingSession".
    virtual void healingSessionFunc(TEngineObject*, TEngineObject*);

    // Friends within 10000 of the owner.
    std::vector<TGameObject*> CoreAllies() const;
    bool Boosted() const { return Boost_ != 0; }

protected:
    ~TGameObjectCoreAIModel() override = default;

private:
    void MakeChildren();
    uint8_t Boost_ = 0;
    // Handles of the allies whose factors were raised.
    std::vector<uint32_t> Boosted_;
};

class TGameObjectAdvancedAiModel : public TGameObjectShipAIModel {
    YORV_GAME_CLASS(TGameObjectAdvancedAiModel)
public:
    void activateBestWeaponFunc(TEngineObject*, TEngineObject*) override;

protected:
    ~TGameObjectAdvancedAiModel() override = default;
};

class THeavyShipAiModel : public TGameObjectShipAIModel {
    YORV_GAME_CLASS(THeavyShipAiModel)
public:
    void onNormalAttackDistanceFunc(TEngineObject*, TEngineObject*) override;
    void onSmallAttackDistanceFunc(TEngineObject*, TEngineObject*) override;
    void onLargeAttackDistanceFunc(TEngineObject*, TEngineObject*) override;
    void onDamagedFunc(TEngineObject*, TEngineObject*) override {}

protected:
    ~THeavyShipAiModel() override = default;
};

class TGameObjectFollowerAIModel : public TGameObjectShipAIModel {
    YORV_GAME_CLASS(TGameObjectFollowerAIModel)
public:
    void onNormalAttackDistanceFunc(TEngineObject*, TEngineObject*) override {}
    void onSmallAttackDistanceFunc(TEngineObject*, TEngineObject*) override {}
    void onLargeAttackDistanceFunc(TEngineObject*, TEngineObject*) override {}
    void onLostTargetFunc(TEngineObject*, TEngineObject*) override {}

protected:
    ~TGameObjectFollowerAIModel() override = default;
};

// The AI's script function (engine_AttackActuality); keeps the model classes
// linked into the program.
void GE_RegisterAiFunctions();
