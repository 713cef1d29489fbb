#pragma once
// The physics unit of every computer-steered flying object: it takes orders
// (fly to a point, approach a unit, follow a leader in or out of formation,
// stop, ramp the speed down, tumble as a container, jump), keeps its
// followers and formation, and tells whoever gave an order when it is done.
//
// Leaders, followers and the done callback are held by links: a freed one
// sends code 1, and the order it took part in ends.
#include <string>
#include <vector>

#include "physics/PE_BasePhysicUnit.h"

inline constexpr TGUID IID_INPCController = {
    0x8C0F13C0, 0xB5D9, 0x415B, {0x93, 0xC0, 0xA8, 0x86, 0x65, 0x50, 0x9A, 0x78}};

// The orders of AI tasks and scripts, in slot order.
class INPCController {
public:
    // The other texts are not used.
    virtual void ApproachToObjectByName(const std::string& name, const std::string& unused1,
                                        const std::string& unused2) = 0;
    // Kept when the unit's movement type is in DynamicMask.
    virtual void AddDynamicObstacle(TBaseRenderUnit* unit) = 0;
    // The floats and the text are not used.
    virtual void MoveToPoint(const TD3DXVector3& point, const TD3DXVector3* endDirection, float unused1,
                             float unused2, const std::string& unused3) = 0;
    // The speed limit v, without a callback.
    virtual void SetVelocity(float v) = 0;
    // The text is not used.
    virtual void FollowByName(const std::string& name, const std::string& unused, float distance, bool useForsage,
                              int32_t kind) = 0;
    virtual void ContainerStart() = 0;
    virtual void SetPosition(double x, double y, double z) = 0;
    virtual void AITeleportToPoint(const TD3DXMatrix& m) = 0;

protected:
    virtual ~INPCController() = default;
};

// What an order's done callback answers (the AI tasks of the game logic are
// engine objects that implement it).
class IOrderDoneCallback {
public:
    virtual void OrderDone() = 0;

protected:
    virtual ~IOrderDoneCallback() = default;
};

// Follower kinds of the follow request.
inline constexpr int32_t FOLLOW_IN_FORMATION = 2;

class TNPCPhysicComponent : public BasePhysicUnitClass, public INPCController {
public:
    TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll);
    const char* ClassName() const override { return "TNPCPhysicComponent"; }
    bool QueryInterface(const TGUID& iid, void** out) override;
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    void Free() override;

    // Calls the callback of the order once: it leaves its field first.
    void OnOrderDone() override;
    // dt in milliseconds; a step over one second is skipped.
    void Tick(float dt) override;

    // --- INPCController ---
    void ApproachToObjectByName(const std::string& name, const std::string& unused1,
                                const std::string& unused2) override;
    void AddDynamicObstacle(TBaseRenderUnit* unit) override;
    void MoveToPoint(const TD3DXVector3& point, const TD3DXVector3* endDirection, float unused1, float unused2,
                     const std::string& unused3) override;
    void SetVelocity(float v) override { SetVelocity(nullptr, v); }
    void FollowByName(const std::string& name, const std::string& unused, float distance, bool useForsage,
                      int32_t kind) override;
    void ContainerStart() override;
    void SetPosition(double x, double y, double z) override;
    void AITeleportToPoint(const TD3DXMatrix& m) override;

    // --- Orders (done: an engine object answering IOrderDoneCallback, or null) ---
    // false clears every state and mode.
    void SetEnabled(bool on);
    bool IsEnabled() const { return Enabled; }
    void MoveToPoint(const TD3DXVector3& point, const TD3DXVector3* endDirection, TEngineObject* done);
    void MoveToObject(TBaseRenderUnit* unit, TEngineObject* done);
    void DoFollowToObject(TBaseRenderUnit* unit, bool useForsage, TEngineObject* done, int32_t kind, float distance);
    void Stop();
    // Below the current speed and limit the limit ramps down to v; else it is
    // set at once and a stop is cancelled.
    void SetVelocity(TEngineObject* done, float v);
    // The first step of every order: followers of a leader hear code 5.
    void StopOrder();

    // --- Followers ---
    // A unit already following is a fatal report.
    void AddFollower(BasePhysicUnitClass* unit, int32_t kind);
    bool RemoveFollower(BasePhysicUnitClass* unit);
    bool IsFollower(const BasePhysicUnitClass* unit) const;
    // position: the leader's position in, the follower's slot out.
    void GetFormationPosition(BasePhysicUnitClass* follower, TD3DXVector3& position);

    uint64_t DynamicMask = 0;  // movement types taken as dynamic obstacles
    std::vector<BasePhysicUnitClass*> Followers;
    std::vector<BasePhysicUnitClass*> Formation;  // in joining order
    TD3DXVector3 FormationSpacing{50, 100, 0};    // forward, side, up
    float FormationAhead = 125;
    TEngineObject* DoneCallback = nullptr;  // linked
    bool DoneCallbackLinked = false;        // the link is the callback's own
    bool Enabled = false;
    float FollowDistance = 0;  // stored with the follow order; nothing reads it

protected:
    ~TNPCPhysicComponent() override = default;

private:
    void SetDoneCallback(TEngineObject* done);
    // The callback leaves its field and its link; returns it.
    TEngineObject* TakeDoneCallback();
    void MeetCreatedShips();
};
