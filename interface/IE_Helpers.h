#pragma once
// Markers that follow game objects on the HUD, and the layer that makes them
// and picks the player's target.
// - TAHSelector: the marker base. It follows the object's projection, turns
//   into an edge pointer off screen and onto an ellipse behind the camera,
//   and shows its active frame while the object is the player's target;
// - TAHWaypoint: a point to fly to, fading out as the ship comes near;
// - TRocketHelper, TMineHelper, TShipHelper, TEnemyShipHelper: frames sized
//   between two radii, hidden out of range; the ships carry bars, and the
//   enemy shows its attackers and drives the rocket-lock pointer;
// - TAHLayer ("spaceAH"): three layers of markers and the selection
//   commands of the TARGET service.
// Parts, layers and list entries are held by handle, so a released node
// reads as none.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interface/IE_LabelNode.h"

class TBaseGameObject;

class TAHSelector : public TMegaButton {
public:
    enum : uint8_t { ST_FRAME = 0, ST_POINTER = 1, ST_ACTIVEFRAME = 2, ST_ACTIVEPOINTER = 3, ST_HIDDEN = 4 };
    enum TPart : uint8_t { HELPERFRAME = 0, ACTIVEFRAME = 1, HELPERPOINTER = 2, ACTIVEPOINTER = 3 };
    static constexpr int32_t CentreX = 511, CentreY = 383;
    static constexpr int32_t EllipseX = 200, EllipseY = 150;

    TAHSelector() = default;
    const char* ClassName() const override { return "TAHSelector"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    // Follows the bound object; see the definition for the steps.
    void NodeTick(int32_t dt) override;

    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    virtual void OnShowFrame() {}
    virtual void OnShowPointer() {}
    // The four parts among the marker's descendants.
    virtual void BindParts();

    void SetState(uint8_t state);
    void SetMarked(bool marked);
    // A part, or nullptr when the marker has none (or it was released).
    TMegaButton* Part(TPart part);
    TBaseGameObject* Object() const;
    // A descendant of that name, nullptr when there is none.
    TMegaButton* Descendant(const std::string& name);

    bool Marked = false;
    int32_t FlashTimer = 0;  // ms; 0 no timer
    uint8_t State = ST_HIDDEN;
    bool Selected = false;
    int32_t Distance = 0;      // hull to hull
    int32_t ScreenRadius = 100;
    int32_t Margin = 0;        // inset of the edge clamp
    float LastPointerX = 0, LastPointerY = -1;  // the last direction on the ellipse

protected:
    ~TAHSelector() override = default;
    // The margin from the pointer of the current state, half its width.
    void MarginFromPointer();

private:
    std::array<uint32_t, 4> Parts_{};
    bool PartsBound_ = false;
};

class TAHWaypoint : public TAHSelector {
public:
    TAHWaypoint() = default;
    const char* ClassName() const override { return "TAHWaypoint"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    // Hidden within MINDIST, fading in up to FADEDIST.
    void NodeTick(int32_t dt) override;

    int32_t FadeDist = 0;
    int32_t MinDist = 0;

protected:
    ~TAHWaypoint() override = default;
};

// The kinds with a frame sized between two radii and hidden out of range.
class TAHSizedHelper : public TAHSelector {
public:
    TAHSizedHelper() = default;
    const char* ClassName() const override { return "TAHSizedHelper"; }

    void Assign(TSimpleNode* target) override;
    bool SetProperty(const std::string& key, const std::string& value) override;
    void NodeTick(int32_t dt) override;
    void OnShowFrame() override;
    void OnSelect() override;

    // The frame's width in the frame states: MINRADIUS or MAXRADIUS at the
    // ends, the object's screen radius (kept within them) between.
    int32_t FrameSize() const;

    bool FrameShown = false;
    int32_t AniTimer = 0;   // stored and copied only
    int32_t MaxDist = 0;
    int32_t MinRadius = 0;
    int32_t MaxRadius = 0;
    int32_t OutRadius = 0;  // stored and copied only

protected:
    ~TAHSizedHelper() override = default;
    virtual const char* FaultName() const { return "TAHSizedHelper"; }
    // Ship markers: a 5-unit border round the frame picture.
    virtual bool Bordered() const { return false; }
    // The read-outs under the active frame shown once it has faded in.
    virtual const std::vector<const char*>& Bars() const
    {
        static const std::vector<const char*> none;
        return none;
    }
    void ShowBars(bool on);
    // Every tick that does not end hidden.
    virtual void AfterTick() {}
};

class TRocketHelper : public TAHSizedHelper {
public:
    TRocketHelper() = default;
    const char* ClassName() const override { return "TRocketHelper"; }

protected:
    ~TRocketHelper() override = default;
    const char* FaultName() const override { return "RocketHelper"; }
};

class TMineHelper : public TAHSizedHelper {
public:
    TMineHelper() = default;
    const char* ClassName() const override { return "TMineHelper"; }

protected:
    ~TMineHelper() override = default;
    const char* FaultName() const override { return "MineHelper"; }
};

class TShipHelper : public TAHSizedHelper {
public:
    TShipHelper() = default;
    const char* ClassName() const override { return "TShipHelper"; }

protected:
    ~TShipHelper() override = default;
    const char* FaultName() const override { return "ShipHelper"; }
    bool Bordered() const override { return true; }
    const std::vector<const char*>& Bars() const override;
};

class TEnemyShipHelper : public TAHSizedHelper {
public:
    static constexpr int32_t AttackerMarks = 10;

    TEnemyShipHelper() = default;
    const char* ClassName() const override { return "TEnemyShipHelper"; }
    // The pointer stops tracking a marker that goes.
    void Release() override;

    bool RocketLockCandidate = false;

protected:
    ~TEnemyShipHelper() override = default;
    const char* FaultName() const override { return "EnemyShipHelper"; }
    bool Bordered() const override { return true; }
    const std::vector<const char*>& Bars() const override;
    void AfterTick() override;
    void SetCandidate(bool on);

private:
    std::array<uint32_t, AttackerMarks> Attackers_{};  // "_tg_1".. "_tg_10", bound on first use
    bool AttackersBound_ = false;
};

class TAHLayer : public TImageNode {
public:
    enum TKind : uint8_t { ENEMIES = 0, FRIENDS = 1 };

    TAHLayer() = default;
    const char* ClassName() const override { return "TAHLayer"; }

    // From the desktop's Upload: WaypointAHLayer, FriendAHLayer and
    // EnemyAHLayer; the cycles start again.
    void BindLayers();

    // The markers of the HELPER service; nullptr when the layer or the
    // pattern is missing (reported where it is found missing).
    TAHSelector* AddWaypoint(TBaseGameObject* o);
    TAHSelector* AddShipWaypoint(TBaseGameObject* o);
    TAHSelector* AddNeutralShip(TBaseGameObject* o);
    TAHSelector* AddEnemyShip(TBaseGameObject* o);
    TAHSelector* AddFriendShip(TBaseGameObject* o);
    TAHSelector* AddMine(TBaseGameObject* o);
    TAHSelector* AddRocket(TBaseGameObject* o);

    // The layer's visible markers not hidden (on screen only unless all),
    // nearest first; equal distances keep the layer's order.
    void Collect(std::vector<uint32_t>& list, TKind kind, bool all);
    // Not a stealth object whose invisibility is in force, unless the
    // player's ship is a detector.
    static bool IsSelectable(TBaseGameObject* o);
    // The player's selected object := o with the lock sound on a change;
    // false when o may not be selected.
    bool SelectObject(TBaseGameObject* o);

    void NextEnemy(bool all);
    void NextFriend();
    void NearCursorEnemy();
    void AttackingEnemy();
    void NearestEnemy();
    void CentralEnemy();
    void CentralObject();
    // The marker of that name's object; "" clears the selection.
    void Select(const std::string& name);
    void SelectGroupLeader();

    TSimpleNode* Layer(TKind kind) const;
    TSimpleNode* WaypointLayer() const;

    int32_t EnemyIndex = 0;
    int32_t FriendIndex = 0;
    std::vector<uint32_t> Enemies, Friends, Both;

protected:
    ~TAHLayer() override = default;

private:
    TAHSelector* AddMarker(TSimpleNode* layer, const char* cls, const char* pattern, TBaseGameObject* o,
                           const std::string& name);
    // The selectable one of list nearest to (x, y) by distance; ties go to
    // the first.
    TBaseGameObject* NearestTo(const std::vector<uint32_t>& list, bool cursor);
    // One step of a cycle over list: entries SelectObject refuses are passed
    // over, for one round at most.
    void Cycle(const std::vector<uint32_t>& list, int32_t& index);
    mutable uint32_t WaypointId_ = 0, FriendId_ = 0, EnemyId_ = 0;
};

// The marker kinds and the layer into the class registry.
void RegisterHelperClasses();
