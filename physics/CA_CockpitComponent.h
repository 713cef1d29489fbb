#pragma once
// The two views that follow a ship's flight unit, stepped by the camera.
//
// TCockpitComponent: the view from the cockpit, the eye swaying with the
// ship's turns and speed, the pilot's head turned within limits.
// TFlyComponent2: the chase view behind and above the ship, lagging behind
// its turns.
//
// Both hold the flight unit through a two-way link: when it is freed the
// view stops instead of reading it (a destroyed ship would leave the camera
// stepping a freed unit). The camera also stops them when the ship's render
// unit is discarded (RemoveObject). Times are seconds, angles radians.
#include "core/eClasses.h"
#include "render/RE_Math.h"

class ICameraPosition;
class IPhObjInfo;
class TBaseRenderUnit;

// The view's hold on a flight unit and on a render unit, ended by either's
// Free.
class TShipViewLink : public TEngineObject {
public:
    const char* ClassName() const override { return "TShipViewLink"; }
    void Message(TEngineObject* sender, int32_t msg, int32_t param) override;
    // Links to info's engine object and to unit (either may be nil).
    void Follow(IPhObjInfo* info, TBaseRenderUnit* unit);
    void Drop();
    // True when unit is the followed render unit or the flight unit's own.
    bool Concerns(const TBaseRenderUnit* unit) const;

    IPhObjInfo* Info = nullptr;
    TBaseRenderUnit* Unit = nullptr;
    // Told when a linked object goes: the view stops.
    void (*OnLost)(void* data) = nullptr;
    void* Data = nullptr;

protected:
    ~TShipViewLink() override = default;

private:
    TEngineObject* InfoObject_ = nullptr;
};

struct TCockpitLimits {
    float Left, Right, Up, Down;  // radians
    float Speed;                  // share of the remaining turn per second
};

class TCockpitComponent {
public:
    TCockpitComponent(ICameraPosition* camera, const TCockpitLimits& limits);
    ~TCockpitComponent();
    TCockpitComponent(const TCockpitComponent&) = delete;
    TCockpitComponent& operator=(const TCockpitComponent&) = delete;

    // Auto-roll off while the pilot looks out.
    void Start(IPhObjInfo* flightInfo, TBaseRenderUnit* positionUnit, float reserved, float lateralFactor,
               float forwardFactor);
    // Auto-roll back on; every state cleared.
    void Stop();
    void Step(float seconds);
    // x clamped into [0, 1], a share of the limit.
    void RotateUp(float x);
    void RotateDown(float x);
    void RotateLeft(float x);
    void RotateRight(float x);
    void RotateReset();
    // The unit is going: the view stops when it follows it.
    void Forget(const TBaseRenderUnit* unit);

    void Follow();
    void HeadTurn();

    bool IsActive() const { return Active; }
    IPhObjInfo* GetFlightInfo() const { return Link->Info; }

    TShipViewLink* Link;  // owned; the flight info and the position unit
    float Reserved = 0;
    ICameraPosition* Camera;
    bool Active = false;
    float StepTime = 0;
    float CurV = 0, TargetV = 0, CurH = 0, TargetH = 0;
    TCockpitLimits Limits;
    float LateralFactor = 0, ForwardFactor = 0;
    float SmoothedSpeed = 0;
};

class TFlyComponent2 {
public:
    explicit TFlyComponent2(ICameraPosition* camera);
    ~TFlyComponent2();
    TFlyComponent2(const TFlyComponent2&) = delete;
    TFlyComponent2& operator=(const TFlyComponent2&) = delete;

    // Auto-roll on; the helper is kept, the step does not use it.
    void Start(IPhObjInfo* flightInfo, TBaseRenderUnit* helperUnit, float lagFactor);
    void Reset();
    void Step(float seconds);
    void Forget(const TBaseRenderUnit* unit);
    void ChaseStep();

    bool IsActive() const { return Active; }
    IPhObjInfo* GetFlightInfo() const { return Link->Info; }

    TShipViewLink* Link;  // owned; the flight info (the helper is not followed)
    TBaseRenderUnit* Helper = nullptr;
    ICameraPosition* Camera;
    bool Active = false;
    float StepTime = 0;
    float LagFactor = 0;
    float Lag1 = 0, Lag2 = 0;
};
