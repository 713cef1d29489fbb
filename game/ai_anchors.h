#pragma once
// Anchors of ship AI: the object a ship guards ("mainAnchor") and the radius
// round it ("maxRange"), with the two questions asked of them:
// - TGameAiEnemies.getBestEnemy: the hostile visible ship in range that the
//   fewest others attack;
// - TGameAiPatrols.getNextAnchor: the patrol point in range with the next
//   higher number. Anchors carry their number from the seventh character of
//   their name on ("patrol3").
#include <cstdint>
#include <string>

#include "game/ge_objects.h"

// A memory node with the patrol point's "number".
class TGameAiAnchor : public TGameObjectMemoryNode {
    YORV_GAME_CLASS(TGameAiAnchor)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

protected:
    ~TGameAiAnchor() override = default;
};

class TGameAiAnchorList : public TGameObjectMemory {
    YORV_GAME_CLASS(TGameAiAnchorList)
public:
    void Create(const std::string& name, TBaseGameObject* parent) override;
    void CreateEmpty() override;

    // The game object of the AI model holding the list.
    virtual TBaseGameObject* getOwner() const;
    virtual void setMainAnchor(TEngineObject* anchor, float range);
    virtual void updateObj(TBaseGameObject* obj, float range);
    virtual TBaseGameObject* getNextAnchor(TBaseGameObject* current);

    TGameObjectFreeLink* MainAnchor() const;
    TGameObjectSubParam* MaxRange() const;
    // The main anchor as a scene object; nullptr when unset.
    TBaseGameSceneObject* AnchorObject() const;

protected:
    ~TGameAiAnchorList() override = default;

private:
    void MakeChildren();
};

class TGameAiEnemies : public TGameAiAnchorList {
    YORV_GAME_CLASS(TGameAiEnemies)
public:
    TGameObject* getBestEnemy();
    void updateObj(TBaseGameObject* obj, float range) override;

protected:
    ~TGameAiEnemies() override = default;
};

class TGameAiPatrols : public TGameAiAnchorList {
    YORV_GAME_CLASS(TGameAiPatrols)
public:
    TBaseGameObject* getNextAnchor(TBaseGameObject* current) override;
    void updateObj(TBaseGameObject* obj, float range) override;

protected:
    ~TGameAiPatrols() override = default;
};

// The number in an anchor's name, from its seventh character on (ads2i; a
// bad one is fatal, named by context).
int32_t AnchorNumber(const std::string& name, const std::string& context);
// Live entries of a game object's "targeted" list: links to attackers that
// still exist and have not been destroyed.
int32_t LiveAttackers(TBaseGameObject* obj);
