#pragma once
// The physics unit of a computer-steered flying object, as far as its flight
// unit drives it: the step with its owner check and step-time limit, the
// enable switch, the speed limit with its ramp down, and the done callback of
// the current order. Orders, followers and formations come with the NPC
// flight.
#include "physics/PE_BasePhysicUnit.h"

inline constexpr TGUID IID_INPCController = {
    0x8C0F13C0, 0xB5D9, 0x415B, {0x93, 0xC0, 0xA8, 0x86, 0x65, 0x50, 0x9A, 0x78}};

class INPCController {
public:
    // The speed limit v, without a callback.
    virtual void SetVelocity(float v) = 0;

protected:
    virtual ~INPCController() = default;
};

// What is told when an order ends (the AI tasks of the game logic).
class IOrderDoneCallback {
public:
    virtual void OrderDone() = 0;

protected:
    virtual ~IOrderDoneCallback() = default;
};

class TNPCPhysicComponent : public BasePhysicUnitClass, public INPCController {
public:
    TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll);
    const char* ClassName() const override { return "TNPCPhysicComponent"; }
    bool QueryInterface(const TGUID& iid, void** out) override;

    void OnOrderDone() override;
    // dt in milliseconds; a step over one second is skipped.
    void Tick(float dt) override;

    // false clears every state and mode.
    void SetEnabled(bool on);
    bool IsEnabled() const { return Enabled; }
    void SetVelocity(float v) override { SetVelocity(nullptr, v); }
    // Below the current speed and limit the limit ramps down to v; else it is
    // set at once and a stop is cancelled.
    void SetVelocity(IOrderDoneCallback* done, float v);

    IOrderDoneCallback* DoneCallback = nullptr;
    bool Enabled = false;

protected:
    ~TNPCPhysicComponent() override = default;
};
