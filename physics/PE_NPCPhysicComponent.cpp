#include "physics/PE_NPCPhysicComponent.h"

#include <algorithm>
#include <exception>

#include "core/Errors.h"

TNPCPhysicComponent::TNPCPhysicComponent(IOwnerPhObj* owner, TShipPhysicParams* params, IRollComponent* roll)
    : BasePhysicUnitClass(owner, params, roll)
{
}

bool TNPCPhysicComponent::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IID_INPCController) {
        *out = static_cast<INPCController*>(this);
        return true;
    }
    return BasePhysicUnitClass::QueryInterface(iid, out);
}

void TNPCPhysicComponent::OnOrderDone()
{
    if (DoneCallback) DoneCallback->OrderDone();
}

void TNPCPhysicComponent::Tick(float dt)
{
    if (!Owner || !Owner->GetOwnerBRU()) {
        ReportError("TNPCPhysicComponent.Tick: OwnerBRU=nil - tick was called after obj release", "mhl");
        return;
    }
    try {
        StepTime = dt * 0.001f;
        if (StepTime > 1) return;
        if (MatrixClass* o = Owner->GetOrientation()) o->GetAxes(&PrevForward, nullptr, nullptr);
        BasePhysicUnitClass::Tick(dt);
    } catch (const EShutdownRequested&) {
        throw;
    } catch (const std::exception&) {
        ReportError("TNPCPhysicComponent.Tick: AV", "mhl");
    }
}

void TNPCPhysicComponent::SetEnabled(bool on)
{
    Enabled = on;
    if (!on) {
        ClearAllStates();
        ClearModes();
    }
}

void TNPCPhysicComponent::SetVelocity(IOrderDoneCallback* done, float v)
{
    v = std::max(v, 0.0f);
    const float speed = Velocity ? Velocity->GetLength() : 0.0f;
    if (v <= Params->CurMaxVelocity && v <= speed) {
        DoneCallback = done;
        SetCurrentMaxVelocity(speed);
        RampFloor = v;
        RampActive = true;
    } else {
        SetCurrentMaxVelocity(v);
        ClearState(D0STOP);
        RampActive = false;
    }
}
